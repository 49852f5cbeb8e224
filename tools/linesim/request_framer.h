// Takes request frames of both families out of the byte stream of the line.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim_types.h"

namespace linesim {

// The line carries whatever the client writes, garbage included, so the
// framer resynchronises on start bytes: at each step it takes the earliest
// complete, well-formed frame of either family (its checksum right), and
// drops the bytes before it as garbage. A frame with a bad checksum is not a
// frame: its start byte is dropped like any other stray byte, as a real
// sensor would. Bytes that may still grow into a frame wait, but not longer
// than kRequestGap after the last byte arrived, and not across a change of
// the line speed (bytes sent at another speed are garbage to the sensors).
class TRequestFramer {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kRequestGap{50};

    // Adds bytes that arrived at aNow while the client's line ran at
    // aBaudRate, and returns the requests they completed, in order.
    std::vector<TRequest> Feed(std::span<const std::uint8_t> aBytes, std::uint32_t aBaudRate, TClock::time_point aNow);
    // Drops waiting bytes whose gap has run out by aNow.
    void Expire(TClock::time_point aNow);
    // When waiting bytes will run out, if any wait.
    std::optional<TClock::time_point> Deadline() const;
    // Drops whatever waits (the line was disconnected).
    void Reset();

    std::size_t PendingBytes() const { return fPending.size(); }
    std::uint64_t DiscardedBytes() const { return fDiscarded; }

private:
    void Discard(std::size_t aCount);

    TBytes fPending;
    std::uint32_t fBaudRate = 0;
    TClock::time_point fLastByte{};
    std::uint64_t fDiscarded = 0;
};

}  // namespace linesim
