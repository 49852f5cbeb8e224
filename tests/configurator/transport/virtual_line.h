// A serial line in virtual time, for running the exchange's steps
// (serial_exchange.h) against a scripted device without a port and without
// sleeping: the device's bytes arrive in chunks at set times, and it may go
// away at a set time. The clock moves only when the exchange sleeps or a read
// waits, so an exchange takes no real time at all.
//
// Reads keep TSerialTimeouts' timing the way serial_posix.cpp does: a read
// takes whatever has arrived each time it looks, and ends once a deadline is
// reached (a chunk due at that very moment is left for later). A write takes
// no time and always goes out whole. Once the device has gone, writes fail,
// reads fail as soon as nothing that came before is left to read, and so does
// DiscardInput (a Linux terminal answers tcflush with EIO after a hang-up).
// When LineFailed hears that the device is gone the line is closed, as the
// transport closes its port, and every later call answers seNotOpen.
//
// Used by the exchange tests and by the fuzz target fuzz_transport_read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "serial_exchange.h"

class TVirtualLine {
public:
    using TTime = TExchangeClock::duration;  // since the line began

    struct TWrite {
        TTime fAt;
        std::vector<std::uint8_t> fBytes;
    };

    // The port's timeouts as it was opened with them.
    explicit TVirtualLine(const TSerialTimeouts& aTimeouts) : fTimeouts(aTimeouts) {}

    // The script, in order of time: a chunk of the device's bytes that
    // arrives at aAt, and the moment the device goes away (after its last
    // chunk; nothing arrives afterwards).
    void Arrive(TTime aAt, const std::vector<std::uint8_t>& aBytes);
    void GoAway(TTime aAt);

    // The line (serial_exchange.h).
    TSerialError Write(const std::uint8_t* aData, std::size_t aCount, std::size_t& aWritten);
    TSerialError Read(std::uint8_t* aData, std::size_t aCount, std::size_t& aRead);
    TSerialError SetTimeouts(const TSerialTimeouts& aTimeouts);
    TSerialError DiscardInput();
    void LineFailed(TSerialError aError);
    TExchangeClock::time_point Now() const { return TExchangeClock::time_point(fNow); }
    void SleepFor(TTime aTime);
    void SleepUntil(TExchangeClock::time_point aTime);

    // What has happened.
    TTime Elapsed() const { return fNow; }
    // How many of the device's bytes were read or discarded so far.
    std::size_t Taken() const { return fNext; }
    const std::vector<std::uint8_t>& Stream() const { return fStream; }
    const std::vector<TWrite>& Writes() const { return fWrites; }
    // LineFailed heard that the device is gone.
    bool Closed() const { return fClosed; }

private:
    // How many of the device's bytes have arrived by now.
    std::size_t Arrived() const;
    bool Gone() const { return fGoneAt && fNow >= *fGoneAt; }

    TSerialTimeouts fTimeouts;
    std::vector<std::uint8_t> fStream;  // every byte the device sends, in order
    std::vector<TTime> fArrivals;       // when each of them arrives
    std::optional<TTime> fGoneAt;
    TTime fNow{};
    std::size_t fNext = 0;
    std::vector<TWrite> fWrites;
    bool fClosed = false;
};
