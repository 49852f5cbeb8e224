// libFuzzer target: the simulated line's request parser. The fuzzer's bytes
// arrive in chunks, with gaps and line-speed changes in between, as a client
// on a real line would send them. Checked: no byte is lost or made up (every
// byte fed is taken into a frame, dropped as garbage or still waiting), every
// frame taken is a run of the bytes fed, and the parser takes it again alone.
//
// Input: a run of chunks, each a control byte (low five bits: the chunk's
// length; bits 5-6: the gap before it in 20 ms steps, so gaps over the 50 ms
// that ends a request occur; bit 7: the line speed changes) and the chunk.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "request_framer.h"

namespace {

void Check(bool aHolds) {
    if (!aHolds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
    using namespace std::chrono_literals;
    linesim::TRequestFramer framer;
    linesim::TRequestFramer::TClock::time_point now{};
    std::uint32_t baudRate = 9600;
    std::vector<std::uint8_t> fed;
    std::size_t framed = 0;
    std::size_t at = 0;
    while (at < aSize) {
        const std::uint8_t control = aData[at++];
        const std::size_t length = std::min<std::size_t>(control & 0x1F, aSize - at);
        now += 20ms * ((control >> 5) & 0x03);
        if (control & 0x80) baudRate = baudRate == 9600 ? 115200 : 9600;
        const std::span<const std::uint8_t> chunk(aData + at, length);
        at += length;
        fed.insert(fed.end(), chunk.begin(), chunk.end());
        for (const linesim::TRequest& request : framer.Feed(chunk, baudRate, now)) {
            Check(!request.fFrame.empty());
            Check(std::search(fed.begin(), fed.end(), request.fFrame.begin(), request.fFrame.end()) != fed.end());
            linesim::TRequestFramer alone;
            const auto again = alone.Feed(request.fFrame, 9600, {});
            Check(again.size() == 1 && again[0].fFrame == request.fFrame && again[0].fCommand == request.fCommand &&
                  again[0].fAddress == request.fAddress);
            framed += request.fFrame.size();
        }
        Check(framed + framer.DiscardedBytes() + framer.PendingBytes() == fed.size());
    }
    // Once the gap has passed nothing waits any more.
    framer.Expire(now + linesim::TRequestFramer::kRequestGap);
    Check(framer.PendingBytes() == 0);
    Check(framed + framer.DiscardedBytes() == fed.size());
    return 0;
}
