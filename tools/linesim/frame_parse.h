// What the two families' frame code shares: reading a request off a byte run,
// the 8-bit additive checksum and big-endian packing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace linesim {

struct TParseResult {
    enum TStatus {
        psNeedMore,  // could still become a valid frame: wait for more bytes
        psInvalid,   // no valid frame starts here
        psFrame,     // a valid frame of fSize bytes starts here
    };
    TStatus fStatus = psInvalid;
    std::size_t fSize = 0;

    static TParseResult NeedMore() { return {psNeedMore, 0}; }
    static TParseResult Invalid() { return {psInvalid, 0}; }
    static TParseResult Frame(std::size_t aSize) { return {psFrame, aSize}; }
};

// Sum of aBytes modulo 256: the checksum of both families (over different spans).
inline std::uint8_t Sum8(std::span<const std::uint8_t> aBytes) {
    unsigned sum = 0;
    for (std::uint8_t b : aBytes) sum += b;
    return static_cast<std::uint8_t>(sum);
}

inline std::array<std::uint8_t, 4> BigEndian32(std::uint32_t aValue) {
    return {static_cast<std::uint8_t>(aValue >> 24), static_cast<std::uint8_t>(aValue >> 16),
            static_cast<std::uint8_t>(aValue >> 8), static_cast<std::uint8_t>(aValue)};
}

}  // namespace linesim
