// The second family's frame, as the simulated sensors see it.
//
//   offset  0      start byte A1
//           1      destination: the sensor in a request (0 reaches every sensor),
//                  the asker (AF) in an answer
//           2      length L = frame size - 4 (bytes 3..N-2)
//           3      source: the asker (AF) in a request, the sensor in an answer
//           4      marker: 00 request, 01 answer
//           5..6   command code, most significant byte first (the answer repeats it)
//           7..N-2 data
//           N-1    checksum: sum of bytes 3..N-2 modulo 256
//
// Angles travel as an unsigned scale byte E and a big-endian signed 32-bit
// mantissa V, angle = V / 10^E; the temperature as one byte, degrees + 50.
// The family has no status byte: a setting answer carries no data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "frame_parse.h"
#include "sim_types.h"

namespace linesim::zlt {

inline constexpr std::uint8_t kStartByte = 0xA1;
inline constexpr std::uint8_t kMasterAddress = 0xAF;
inline constexpr std::uint8_t kMarkerRequest = 0x00;
inline constexpr std::uint8_t kMarkerAnswer = 0x01;
inline constexpr std::size_t kMinFrameSize = 8;  // L = 4: no data

inline constexpr std::uint16_t kCodeSetAddress = 0x0001;
inline constexpr std::uint16_t kCodeGetAddress = 0x0002;
inline constexpr std::uint16_t kCodeSetBaudRate = 0x0003;
inline constexpr std::uint16_t kCodeAngleX = 0x0004;
inline constexpr std::uint16_t kCodeAngleY = 0x0005;
inline constexpr std::uint16_t kCodeSetFilterConstant = 0x000A;
inline constexpr std::uint16_t kCodeTemperature = 0x000B;

// The simulated sensors report angles to 0.0001 degree.
inline constexpr std::uint8_t kAngleScale = 4;
inline constexpr int kTemperatureOffset = 50;
inline constexpr std::uint8_t kMinFilterConstant = 6;
inline constexpr std::uint8_t kMaxFilterConstant = 30;

// An answer from aSource to aDestination.
TBytes BuildAnswer(std::uint8_t aDestination, std::uint8_t aSource, std::uint16_t aCode,
                   std::span<const std::uint8_t> aData);

// Tries to read one request at the start of aBytes (which begins with A1).
// Frames marked as answers are not requests. A well-formed request with an
// unknown code/data combination is still a frame, with fCommand scUnknown.
TParseResult ParseRequest(std::span<const std::uint8_t> aBytes, TRequest& aRequest);

// Scale byte kAngleScale and the big-endian mantissa.
std::array<std::uint8_t, 5> EncodeAngle(double aDegrees);
// degrees + 50, rounded and clamped to one byte.
std::uint8_t EncodeTemperature(double aCelsius);

// Speed codes: 04 2400, 05 4800, 06 9600, 07 11400, 08 19200, 09 38400.
std::optional<std::uint32_t> BaudRateFromCode(std::uint8_t aCode);
std::optional<std::uint8_t> CodeFromBaudRate(std::uint32_t aBaudRate);

}  // namespace linesim::zlt
