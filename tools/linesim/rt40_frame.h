// The first family's frame, as the simulated sensors see it.
//
//   offset  0      start byte: 77, or 68 for the temperature query (the answer repeats it)
//           1      length L = frame size - 1 (counts itself, address, command, data, checksum)
//           2      sensor address (0 in a request reaches every sensor)
//           3      command code
//           4..N-2 data
//           N-1    checksum: sum of bytes 1..N-2 modulo 256 (the start byte is left out)
//
// Requests and answers share the layout. Angles travel as a sign marker (10 =
// negative) and three packed-decimal bytes (dd.dddd); temperatures as two
// big-endian IEEE 754 singles; statuses as one byte, 00 = done.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "frame_parse.h"
#include "sim_types.h"

namespace linesim::rt40 {

inline constexpr std::uint8_t kStartByte = 0x77;
inline constexpr std::uint8_t kTemperatureStartByte = 0x68;
inline constexpr std::size_t kMinFrameSize = 5;  // L = 4: no data

inline constexpr std::uint8_t kCodeAngleX = 0x01;
inline constexpr std::uint8_t kCodeAngleY = 0x02;
inline constexpr std::uint8_t kCodeSetZeroMode = 0x05;
inline constexpr std::uint8_t kCodeSaveSettings = 0x0A;
inline constexpr std::uint8_t kCodeSetBaudRate = 0x0B;
inline constexpr std::uint8_t kCodeGetZeroMode = 0x0D;
inline constexpr std::uint8_t kCodeFactorySettings = 0x0E;
inline constexpr std::uint8_t kCodeSetAddress = 0x0F;
inline constexpr std::uint8_t kCodeGetAddress = 0x1F;
inline constexpr std::uint8_t kCodeTemperature = 0x23;

inline constexpr std::uint8_t kStatusDone = 0x00;
inline constexpr std::uint8_t kStatusRefused = 0xFF;
inline constexpr std::uint8_t kNegativeMarker = 0x10;
inline constexpr std::uint8_t kPositiveMarker = 0x00;
inline constexpr std::uint8_t kZeroModeAbsolute = 0x00;  // as read back
inline constexpr std::uint8_t kZeroModeRelative = 0xFF;  // as read back (set with 01)

// Largest angle the packed decimal can carry.
inline constexpr double kMaxAngle = 99.9999;

// A frame: start byte, length, address, code, data, checksum.
TBytes BuildFrame(std::uint8_t aStartByte, std::uint8_t aAddress, std::uint8_t aCode,
                  std::span<const std::uint8_t> aData);

// Tries to read one request at the start of aBytes (which begins with a start
// byte of this family). A well-formed frame with an unknown start/code/data
// combination is still a frame, with fCommand scUnknown.
TParseResult ParseRequest(std::span<const std::uint8_t> aBytes, TRequest& aRequest);

bool IsStartByte(std::uint8_t aByte);

// Sign marker and three packed-decimal bytes; rounds to 0.0001 and clamps
// to +-99.9999.
std::array<std::uint8_t, 4> EncodeAngle(double aDegrees);
// Big-endian IEEE 754 single.
std::array<std::uint8_t, 4> EncodeTemperature(float aCelsius);

// Speed codes of the set-speed command: 00 2400, 01 4800, 02 9600, 03 19200,
// 04 115200.
std::optional<std::uint32_t> BaudRateFromCode(std::uint8_t aCode);
std::optional<std::uint8_t> CodeFromBaudRate(std::uint32_t aBaudRate);

}  // namespace linesim::rt40
