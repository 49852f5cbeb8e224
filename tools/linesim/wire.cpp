/*
 * Turns a finished answer into timed bytes and releases them as a clock advances. Transmit damages
 * a copy of the frame and gives each byte an end offset from the answer's start.
 * TWireTimeline::Add makes those offsets absolute in one time-ordered map, where overlapping bytes
 * merge; TakeDue drains that map from the front, and NextDue tells when its next byte falls due.
 */
#include "wire.h"

#include <algorithm>

namespace linesim {

namespace {

// Stray bytes: no start byte of either family among them.
constexpr std::uint8_t kStrayPattern[] = {0x00, 0xFF, 0x55, 0xAA};

// A negative value means "not given", so 0 stays a real setting, such as a cut to nothing.
int ValueOr(int aValue, int aDefault) { return aValue >= 0 ? aValue : aDefault; }

}  // namespace

std::chrono::nanoseconds ByteTime(std::uint32_t aBaudRate) {
    using namespace std::chrono;
    // Keeps a rate of 0 from dividing by zero. At 9600 the result is 1,041,667 ns.
    const std::uint64_t baudRate = std::max<std::uint32_t>(aBaudRate, 1);
    // Rounded up, so a byte never takes less than its real time.
    return nanoseconds((std::uint64_t{kBitsPerByte} * 1'000'000'000ULL + baudRate - 1) / baudRate);
}

TTransmission Transmit(std::span<const std::uint8_t> aFrame, std::span<const TFault> aFaults, std::uint32_t aBaudRate) {
    using namespace std::chrono;
    TBytes bytes(aFrame.begin(), aFrame.end());
    milliseconds delay{0};
    std::optional<milliseconds> splitGap;
    std::size_t splitPiece = 0;

    // One pass per kind makes the order of damage independent of the order in aFaults.
    for (const TFault& fault : aFaults) {
        if (fault.fKind == fkBadChecksum && !bytes.empty()) ++bytes.back();
    }
    for (const TFault& fault : aFaults) {
        if (fault.fKind == fkCut) {
            bytes.resize(std::min<std::size_t>(bytes.size(), ValueOr(fault.fValue, int(bytes.size() / 2))));
        }
    }
    for (const TFault& fault : aFaults) {
        if (fault.fKind == fkStray) {
            TBytes stray(std::size_t(ValueOr(fault.fValue, kDefaultStrayCount)));
            for (std::size_t i = 0; i < stray.size(); ++i) stray[i] = kStrayPattern[i % std::size(kStrayPattern)];
            bytes.insert(bytes.begin(), stray.begin(), stray.end());
        }
    }
    for (const TFault& fault : aFaults) {
        switch (fault.fKind) {
        case fkDelay: delay += milliseconds(ValueOr(fault.fValue, kDefaultDelayMs)); break;
        case fkLate: delay += milliseconds(ValueOr(fault.fValue, kDefaultLateMs)); break;
        case fkSplit:
            splitGap = milliseconds(ValueOr(fault.fValue, kDefaultSplitGapMs));
            // Measured after cuts and strays; 9 bytes split into 5 and 4.
            splitPiece = std::size_t(ValueOr(fault.fValue2, int((bytes.size() + 1) / 2)));
            break;
        default: break;
        }
    }

    const nanoseconds byteTime = ByteTime(aBaudRate);
    TTransmission transmission;
    nanoseconds end = delay;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A piece size of 0 adds no gap, and none comes before the first byte.
        if (splitGap && splitPiece > 0 && i > 0 && i % splitPiece == 0) end += *splitGap;
        end += byteTime;
        transmission.push_back({end, bytes[i]});
    }
    return transmission;
}

void TWireTimeline::Add(TClock::time_point aStart, const TTransmission& aTransmission,
                        std::chrono::nanoseconds aByteTime) {
    for (const TWireByte& wireByte : aTransmission) {
        const TClock::time_point end = aStart + wireByte.fEnd;
        // The first waiting byte that ends after this one begins.
        auto it = fBytes.upper_bound(end - aByteTime);
        // Bytes that only touch don't collide, so neighbours in one answer stay apart as long as
        // aByteTime matches the spacing Transmit used. A merged byte keeps the waiting slot's end
        // time.
        if (it != fBytes.end() && it->first - it->second.fByteTime < end) {
            it->second.fByte |= wireByte.fByte;
        } else {
            fBytes.emplace(end, TSlot{wireByte.fByte, aByteTime});
        }
    }
}

TBytes TWireTimeline::TakeDue(TClock::time_point aNow) {
    TBytes due;
    auto it = fBytes.begin();
    // A byte ending exactly at aNow is due.
    for (; it != fBytes.end() && it->first <= aNow; ++it) due.push_back(it->second.fByte);
    fBytes.erase(fBytes.begin(), it);
    return due;
}

std::optional<TWireTimeline::TClock::time_point> TWireTimeline::NextDue() const {
    if (fBytes.empty()) return std::nullopt;
    return fBytes.begin()->first;
}

}  // namespace linesim
