/*
 * Plays a serial line in simulated time, so timeouts run out without real waiting. Arrive and
 * GoAway script what the far side does and when; Write records what is sent, with the time. Read
 * moves fNow on to the next event instead of blocking, and the sleep calls move the same clock.
 * Arrivals have to be scripted in order of time, because Arrived finds the bytes due by binary
 * search.
 */
#include "virtual_line.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using TTime = TVirtualLine::TTime;

std::optional<TTime> Earliest(std::optional<TTime> aLeft, std::optional<TTime> aRight) {
    if (!aLeft) return aRight;
    if (!aRight) return aLeft;
    return std::min(*aLeft, *aRight);
}

}  // namespace

void TVirtualLine::Arrive(TTime aAt, const std::vector<std::uint8_t>& aBytes) {
    fStream.insert(fStream.end(), aBytes.begin(), aBytes.end());
    // One time for each byte, so both lists keep the same indexes: three bytes at 10 ms add three
    // entries of 10 ms.
    fArrivals.insert(fArrivals.end(), aBytes.size(), aAt);
}

void TVirtualLine::GoAway(TTime aAt) { fGoneAt = aAt; }

std::size_t TVirtualLine::Arrived() const {
    return static_cast<std::size_t>(std::upper_bound(fArrivals.begin(), fArrivals.end(), fNow) - fArrivals.begin());
}

TSerialError TVirtualLine::Write(const std::uint8_t* aData, std::size_t aCount, std::size_t& aWritten) {
    aWritten = 0;
    if (fClosed) return TSerialError::seNotOpen;
    if (Gone()) return TSerialError::seIo;
    fWrites.push_back({fNow, {aData, aData + aCount}});
    aWritten = aCount;
    return TSerialError::seNone;
}

TSerialError TVirtualLine::Read(std::uint8_t* aData, std::size_t aCount, std::size_t& aRead) {
    aRead = 0;
    if (fClosed) return TSerialError::seNotOpen;
    if (aCount == 0) return TSerialError::seNone;
    std::optional<TTime> total;
    // With a constant of 100, a multiplier of 2 and 10 bytes asked for, the limit is 120 ms; 0
    // means no limit.
    const std::uint64_t totalMs =
        fTimeouts.fReadTotalConstantMs + std::uint64_t{fTimeouts.fReadTotalMultiplierMs} * aCount;
    if (totalMs != 0) total = fNow + std::chrono::milliseconds(totalMs);
    std::optional<TTime> gap;  // starts with the first byte
    for (;;) {
        const std::optional<TTime> deadline = Earliest(total, gap);
        // Checked before the bytes, so a byte due exactly at the deadline is left for the next
        // read; a timeout is no error, just a short count.
        if (deadline && fNow >= *deadline) return TSerialError::seNone;
        const std::size_t waiting = Arrived() - std::min(Arrived(), fNext);
        if (waiting > 0) {
            const std::size_t take = std::min(waiting, aCount - aRead);
            std::copy_n(fStream.begin() + static_cast<std::ptrdiff_t>(fNext), take, aData + aRead);
            fNext += take;
            aRead += take;
            if (aRead == aCount) return TSerialError::seNone;
            if (fTimeouts.fReadIntervalMs != 0) gap = fNow + std::chrono::milliseconds(fTimeouts.fReadIntervalMs);
            continue;
        }
        // Comes after the copying, so bytes that arrived before the line went are still delivered.
        if (Gone()) return TSerialError::seIo;
        std::optional<TTime> next = deadline;
        if (fNext < fStream.size()) next = Earliest(next, fArrivals[fNext]);
        next = Earliest(next, fGoneAt);
        if (!next) {
            // A script that lets a read wait for ever is a faulty script.
            std::fputs("TVirtualLine: a read without a total timeout waits for ever\n", stderr);
            std::abort();
        }
        fNow = std::max(fNow, *next);
    }
}

TSerialError TVirtualLine::SetTimeouts(const TSerialTimeouts& aTimeouts) {
    if (fClosed) return TSerialError::seNotOpen;
    fTimeouts = aTimeouts;
    return TSerialError::seNone;
}

TSerialError TVirtualLine::DiscardInput() {
    if (fClosed) return TSerialError::seNotOpen;
    if (Gone()) return TSerialError::seIo;
    // Skips only what has arrived by now; bytes due later can still be read.
    fNext = std::max(fNext, Arrived());
    return TSerialError::seNone;
}

void TVirtualLine::LineFailed(TSerialError aError) {
    if (SerialDeviceGone(aError)) fClosed = true;
}

// A negative time counts as zero, so the clock does not run back.
void TVirtualLine::SleepFor(TTime aTime) { fNow += std::max(aTime, TTime::zero()); }

void TVirtualLine::SleepUntil(TExchangeClock::time_point aTime) { fNow = std::max(fNow, aTime.time_since_epoch()); }
