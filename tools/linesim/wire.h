// Answers on the wire: fault damage, wire time, and collisions.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "sim_types.h"

namespace linesim {

// Start bit, eight data bits, stop bit.
inline constexpr std::uint32_t kBitsPerByte = 10;

// Defaults of the faults' values.
inline constexpr int kDefaultDelayMs = 100;
inline constexpr int kDefaultLateMs = 2000;
inline constexpr int kDefaultSplitGapMs = 80;  // more than a reader's 50 ms gap
inline constexpr int kDefaultStrayCount = 3;

// How long one byte takes on the line at aBaudRate.
std::chrono::nanoseconds ByteTime(std::uint32_t aBaudRate);

// One byte of an answer and when its stop bit ends, counted from the moment
// the sensor starts to answer.
struct TWireByte {
    std::chrono::nanoseconds fEnd;
    std::uint8_t fByte;
};
using TTransmission = std::vector<TWireByte>;

// Applies the faults that hit an answer and lays it out in time at
// aBaudRate, in this order: bad checksum (last byte + 1), cut (first n bytes
// kept), stray bytes in front, then the delays and split gaps. fkSilent is
// not handled here: a silenced request never gets as far as an answer.
TTransmission Transmit(std::span<const std::uint8_t> aFrame, std::span<const TFault> aFaults, std::uint32_t aBaudRate);

// The bytes waiting to go out on the line, each at the time its stop bit
// ends. Sensors that talk at the same time collide: a byte that overlaps in
// time a byte already waiting merges with it by bitwise OR, the way a line
// driven by two transmitters at once mostly keeps the idle (1) level. The
// model is deterministic, so tests can predict the garbage; it nearly always
// breaks the checksum, as a real collision does.
class TWireTimeline {
public:
    using TClock = std::chrono::steady_clock;

    void Add(TClock::time_point aStart, const TTransmission& aTransmission, std::chrono::nanoseconds aByteTime);
    // Takes off, in order, the bytes whose time has come by aNow.
    TBytes TakeDue(TClock::time_point aNow);
    std::optional<TClock::time_point> NextDue() const;
    bool Empty() const { return fBytes.empty(); }
    void Clear() { fBytes.clear(); }

private:
    struct TSlot {
        std::uint8_t fByte;
        std::chrono::nanoseconds fByteTime;
    };
    std::map<TClock::time_point, TSlot> fBytes;  // keyed by the end of the byte
};

}  // namespace linesim
