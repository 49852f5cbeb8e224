// Frame of the RT40 sensor family.
//
// Request and answer share one layout (N bytes in all, 5 <= N <= 256):
//
//   offset   size   content
//   0        1      start byte: 77, or 68 for the temperature query; the
//                   answer begins with the request's start byte
//   1        1      length L = N - 1: the bytes after the start byte,
//                   checksum included
//   2        1      sensor address (in an answer: the answering sensor's)
//   3        1      command code
//   4 … N-2  N-5    data
//   N-1      1      checksum: sum of the bytes at 1 … N-2, modulo 256 (the
//                   start byte never counts, the length byte always does)
//
// No terminator, no escaping. The answer's address and command bytes are not
// compared with the request's: an address query learns the address from them.
#pragma once

#include <cstdint>

#include "common/device_command.h"

namespace tiltrt40 {

// Every wire value of the family, in one place.
namespace wire {

inline constexpr std::uint8_t kStartByte = 0x77;
inline constexpr std::uint8_t kTemperatureStartByte = 0x68;

inline constexpr std::int32_t kStartOffset = 0;
inline constexpr std::int32_t kLengthOffset = 1;
inline constexpr std::int32_t kAddressOffset = 2;
inline constexpr std::int32_t kCommandOffset = 3;
inline constexpr std::int32_t kDataOffset = 4;
inline constexpr std::int32_t kChecksumSize = 1;
// Header plus checksum: a frame without data.
inline constexpr std::int32_t kMinFrameSize = kDataOffset + kChecksumSize;

// Command codes.
inline constexpr std::uint8_t kGetAngleX = 0x01;
inline constexpr std::uint8_t kGetAngleY = 0x02;
inline constexpr std::uint8_t kSetZeroMode = 0x05;
inline constexpr std::uint8_t kSaveSettings = 0x0A;
inline constexpr std::uint8_t kSetBaudRate = 0x0B;
inline constexpr std::uint8_t kGetZeroMode = 0x0D;
inline constexpr std::uint8_t kRestoreFactorySettings = 0x0E;
inline constexpr std::uint8_t kSetAddress = 0x0F;
inline constexpr std::uint8_t kGetAddress = 0x1F;
inline constexpr std::uint8_t kGetTemperature = 0x23;

// Status byte of a set/save/restore answer; anything else is a refusal.
inline constexpr std::uint8_t kStatusDone = 0x00;

// Zero mode: written as the mode's ordinal (00, 01), read back as 00 or FF.
inline constexpr std::uint8_t kZeroModeAbsoluteRead = 0x00;
inline constexpr std::uint8_t kZeroModeRelativeRead = 0xFF;

// Angle: sign marker, then whole degrees, hundredths, ten-thousandths, each a
// byte of two packed decimal digits.
inline constexpr std::uint8_t kAngleNegative = 0x10;
inline constexpr std::int32_t kAngleDataSize = 4;
// Temperatures: two IEEE 754 single-precision numbers, most significant byte first.
inline constexpr std::int32_t kTemperatureDataSize = 8;
// Status and zero-mode answers carry one byte.
inline constexpr std::int32_t kStatusDataSize = 1;

// Line speeds the sensor can be switched to, and the code that selects each.
struct TSpeedCode {
    std::uint32_t BaudRate;
    std::uint8_t Code;
};
inline constexpr TSpeedCode kSpeedCodes[] = {
    {2400, 0x00}, {4800, 0x01}, {9600, 0x02}, {19200, 0x03}, {115200, 0x04},
};

}  // namespace wire

// Sum of aCount bytes modulo 256.
std::uint8_t Checksum(const std::uint8_t* aBytes, std::int32_t aCount);

// Base of every command of the family: writes the request header, completes
// the request with its length byte and checksum, and checks the answer frame
// before a subclass decodes anything from it.
class TCustomInclCommand : public TCustomDeviceCommand {
public:
    TCustomInclCommand(std::uint8_t aAddress, std::uint8_t aCommand, std::uint8_t aStartByte = wire::kStartByte);

    std::uint8_t Address() const { return fAddress; }
    std::uint8_t StartByte() const { return fStartByte; }
    std::uint8_t Command() const { return fCommand; }

protected:
    // Writes the length byte and appends the checksum; appends, so a command
    // is sent once.
    void PrepareRequest() override;
    // crIncorrectAnswer for a short answer, a foreign start byte, a length byte
    // that disagrees with the answer's size or a wrong checksum.
    TCommandResult ParseResponse() override;

    // True when the answer (already frame-checked) carries at least
    // aDataSize data bytes; a decoder never reads past the answer's size.
    bool AnswerHasData(std::int32_t aDataSize) const;
    // Byte at aOffset of the answer; the caller has checked the size.
    std::uint8_t AnswerByte(std::int32_t aOffset) const { return fResponse.Memory()[aOffset]; }

    std::uint8_t fStartByte;
    std::uint8_t fAddress;
    std::uint8_t fCommand;
};

}  // namespace tiltrt40
