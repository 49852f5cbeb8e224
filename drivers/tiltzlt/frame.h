// Frame of the ZLT sensor family (driver library Lib_TiltZLT).
//
// Request, N bytes (8, or 9 with one data byte):
//
//   offset  size  content
//   0       1     A1, start byte
//   1       1     destination: the sensor's address
//   2       1     L = N - 4: the bytes from offset 3 up to the last data byte
//   3       1     AF, source: the configurator's own address on the line
//   4       1     00, request marker
//   5       1     command code, high byte
//   6       1     command code, low byte
//   7..N-2        data bytes
//   N-1     1     checksum: sum of the bytes at offsets 3 ... N-2, modulo 256
//
// Answer, M >= 8 bytes, the same layout with the addresses swapped:
//
//   0       1     A1
//   1       1     AF, destination
//   2       1     L = M - 4
//   3       1     source: the answering sensor's address (not compared with
//                 the request's, so a query to address 00 learns who answered)
//   4       1     01, answer marker
//   5, 6    2     the request's command code, echoed (high byte first)
//   7..M-2        data bytes
//   M-1     1     checksum over offsets 3 ... M-2, modulo 256
//
// Start, destination and length bytes never enter the checksum. With the
// length byte at offset 2 and L + 1 bytes after it, a transport reads the
// 3-byte head and then the rest (ReceiveLenPos 2, ReceiveLenRest +1).
//
// Example: address query (code 0002) to sensor 01 is A1 01 04 AF 00 00 02 B1;
// sensor 01 answers A1 AF 04 01 01 00 02 04.
#pragma once

#include <cstdint>

#include "common/device_command.h"

namespace tiltzlt {

// Every wire value of the family, in one place.
namespace wire {

inline constexpr std::uint8_t kStartByte = 0xA1;
// The configurator's own address on the line: source of requests, destination of answers.
inline constexpr std::uint8_t kHostAddress = 0xAF;
inline constexpr std::uint8_t kRequestMarker = 0x00;
inline constexpr std::uint8_t kAnswerMarker = 0x01;
// Destination of the line-speed request, whichever sensor the operation names.
inline constexpr std::uint8_t kLineSpeedDestination = 0x00;

inline constexpr std::int32_t kStartOffset = 0;
inline constexpr std::int32_t kDestinationOffset = 1;
inline constexpr std::int32_t kLengthOffset = 2;
inline constexpr std::int32_t kSourceOffset = 3;
inline constexpr std::int32_t kMarkerOffset = 4;
inline constexpr std::int32_t kCodeHighOffset = 5;
inline constexpr std::int32_t kCodeLowOffset = 6;
inline constexpr std::int32_t kDataOffset = 7;
inline constexpr std::int32_t kChecksumSize = 1;
// Header plus checksum: a frame without data.
inline constexpr std::int32_t kMinFrameSize = kDataOffset + kChecksumSize;
// The checksum covers the bytes from here up to the last data byte.
inline constexpr std::int32_t kChecksumFrom = kSourceOffset;
// Bytes of a frame that its length byte does not count: start, destination,
// the length byte itself and the checksum.
inline constexpr std::int32_t kUncountedBytes = 4;

// Command codes, sent high byte first and echoed by the answer.
inline constexpr std::uint16_t kSetAddress = 0x0001;
inline constexpr std::uint16_t kGetAddress = 0x0002;
inline constexpr std::uint16_t kSetBaudRate = 0x0003;
inline constexpr std::uint16_t kGetAngleX = 0x0004;
inline constexpr std::uint16_t kGetAngleY = 0x0005;
inline constexpr std::uint16_t kSetFilterConstant = 0x000A;
inline constexpr std::uint16_t kGetTemperature = 0x000B;

// Angle: scale byte E, then the mantissa V, signed, most significant byte
// first; the angle is V / 10^E degrees.
inline constexpr std::int32_t kAngleScaleOffset = kDataOffset;
inline constexpr std::int32_t kAngleMantissaOffset = kDataOffset + 1;
inline constexpr std::int32_t kAngleDataSize = 5;
// Temperature: one unsigned byte, degrees Celsius plus 50.
inline constexpr std::int32_t kTemperatureOffset = kDataOffset;
inline constexpr std::int32_t kTemperatureDataSize = 1;
inline constexpr std::int32_t kTemperatureBias = 50;

// Line speeds the sensor can be switched to, and the code that selects each.
struct TSpeedCode {
    std::uint32_t BaudRate;
    std::uint8_t Code;
};
inline constexpr TSpeedCode kSpeedCodes[] = {
    {2400, 0x04}, {4800, 0x05}, {9600, 0x06}, {11400, 0x07}, {19200, 0x08}, {38400, 0x09},
};

// Filter constants the sensor accepts, both limits included.
inline constexpr std::uint8_t kMinFilterConstant = 6;
inline constexpr std::uint8_t kMaxFilterConstant = 30;

}  // namespace wire

// Sum of aCount bytes modulo 256.
std::uint8_t Checksum(const std::uint8_t* aBytes, std::int32_t aCount);

// Base of every command of the family: writes the request header, completes
// the request with its length byte and checksum, and checks the answer frame
// before a subclass decodes anything from it.
class TCustomInclCommand : public TCustomDeviceCommand {
public:
    TCustomInclCommand(std::uint8_t aAddress, std::uint16_t aCommand);

    // The request's destination; an address query replaces it with the
    // answering sensor's address.
    std::uint8_t Address() const { return fAddress; }
    std::uint16_t Command() const { return fCommand; }

protected:
    // Writes the length byte and appends the checksum; appends, so a command
    // is sent once.
    void PrepareRequest() override;
    // crIncorrectAnswer, checked in this order, for an answer shorter than a
    // frame, a start byte other than A1, a destination other than AF, a length
    // byte that disagrees with the answer's size, a marker other than 01, a
    // command code other than the request's, or a wrong checksum.
    TCommandResult ParseResponse() override;

    // True when the answer (already frame-checked) carries at least
    // aDataSize data bytes; a decoder never reads past the answer's size.
    bool AnswerHasData(std::int32_t aDataSize) const;
    // Byte at aOffset of the answer; the caller has checked the size.
    std::uint8_t AnswerByte(std::int32_t aOffset) const { return fResponse.Memory()[aOffset]; }

    std::uint8_t fAddress;
    std::uint16_t fCommand;
};

}  // namespace tiltzlt
