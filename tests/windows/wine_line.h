// The simulated line that the Windows build meets under Wine, as both sides
// know it: the Linux side (wine_test.cpp) puts these sensors and faults on a
// tarvel-linesim line and maps it to a COM port; the Windows test program
// (program/) talks to them through that port.
#pragma once

#include <cstdint>

namespace wine_line {

// The environment variable that names the line's COM port ("COM200") for
// the Windows test program.
inline constexpr const char* kPortVariable = "TARVEL_WINE_PORT";
// A COM port that no link of the prefix maps.
inline constexpr const char* kMissingPort = "COM254";

// The exchanges run at this speed; the first family's sensors below answer
// there, each with one fault (or none) on every answer.
inline constexpr std::uint32_t kBaudRate = 115200;
inline constexpr std::uint8_t kAnswering = 1;  // no fault
inline constexpr std::uint8_t kSilent = 2;     // hears nothing
inline constexpr std::uint8_t kSplit = 3;      // 150 ms late, then 5 ms after every 2 bytes
inline constexpr std::uint8_t kLate = 4;       // its first byte 400 ms late
inline constexpr std::uint8_t kGap = 5;        // 300 ms after its first 3 bytes
inline constexpr std::uint8_t kCutHead = 6;    // its first byte only
inline constexpr std::uint8_t kCutRest = 7;    // its first 5 bytes only
inline constexpr std::uint8_t kLong = 8;       // 64 stray bytes before it
// The split answer starts once the reader waits (its delay before reading
// is 100 ms), so its pieces arrive while it reads.
inline constexpr std::int32_t kSplitStartMs = 150;
inline constexpr std::int32_t kSplitGapMs = 5;
inline constexpr std::int32_t kLateMs = 400;
inline constexpr std::int32_t kGapMs = 300;
inline constexpr std::int32_t kStrayCount = 64;
// What every sensor of the line measures.
inline constexpr double kAngleX = 12.3456;
inline constexpr double kAngleY = -0.5;
inline constexpr double kTemperature = 21.5;

// One sensor at each speed the drivers use; its family is the one whose
// driver knows the speed (the first: 2400 ... 19200 and 115200; the second:
// also 11400 and 38400). 115200 is kAnswering's.
struct TSpeedSensor {
    std::uint32_t fBaudRate;
    bool fSecondFamily;
    std::uint8_t fAddress;
};
inline constexpr TSpeedSensor kSpeedSensors[] = {
    {2400, false, 20},  {4800, false, 21}, {9600, false, 22},           {11400, true, 23},
    {19200, false, 24}, {38400, true, 25}, {115200, false, kAnswering},
};
// The speed without a standard rate, which Wine cannot give a pseudo-terminal.
inline constexpr std::uint32_t kNonStandardBaudRate = 11400;
// What Wine sets instead.
inline constexpr std::uint32_t kWineFallbackBaudRate = 38400;

}  // namespace wine_line
