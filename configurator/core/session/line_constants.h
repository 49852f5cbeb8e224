// The line's settings and their limits, each written once: the window, its
// chart, tarvel-cli (its options, their checks and help) and the recording
// all read them here, so a value cannot differ between them. Two live in a
// lower layer that needs them itself, and are named here by reference.
#pragma once

#include <array>
#include <cstdint>

#include "com_port_transport.h"
#include "reading_recorder.h"

// The line speeds offered (the window's speed box, tarvel-cli's --baud and
// set-speed --to), in the order offered.
inline constexpr std::array<std::uint32_t, 7> kLineBaudRates{2400, 4800, 9600, 11400, 19200, 38400, 115200};
inline constexpr std::uint32_t kDefaultBaudRate = 9600;

// The read timeout of the searches (and of every exchange after one).
inline constexpr std::int32_t kDefaultReadTimeoutMs = 150;
// The read timeouts that the searches accept.
inline constexpr std::int32_t kMinSearchTimeoutMs = 5;
inline constexpr std::int32_t kMaxSearchTimeoutMs = 30000;
// Read timeout of a freshly opened port; the searches set their own.
inline constexpr std::int32_t kOpenReadTimeoutMs = 1000;

// The pause before an answer is read: the transport's own default.
inline constexpr std::int32_t kDefaultDelayBeforeReadMs = TComPortDeviceTransport::kDefaultDelayBeforeReadMs;
// The pauses that may be asked for (the window's "Таймаут (мс)", tarvel-cli's
// --delay), both ends included: four digits, what the window's field is made
// to show and take. One below the transport's floor counts as the floor.
inline constexpr std::int32_t kDelayBeforeReadMinMs = 0;
inline constexpr std::int32_t kDelayBeforeReadMaxMs = 9999;

// The pause from the end of one poll cycle to the next, and its longest (an hour).
inline constexpr std::int32_t kDefaultPollIntervalMs = 1000;
inline constexpr std::int32_t kMaxPollIntervalMs = 3600000;

// A sensor's addresses are 0 ... 255 (0: every sensor answers there).
inline constexpr std::int32_t kMaxSensorAddress = 255;

// kArcSecondsPerDegree, seconds of arc in a degree, comes with
// reading_recorder.h: the recording sits below this layer and converts the
// angles with it too.
