// A search at every line speed: the port reopened at each speed of
// kLineBaudRates in turn and searched there (by address range or by the
// quick search), each sensor found kept with the speed it answered at.
// At the end the port is left at the first speed where sensors answered,
// and the found sensors are the ones found there; with none found, the port
// goes back to the speed it was open at when the search began.
//
// It posts nothing itself: each step tells what the line is to do next, the
// line session posts it and hands back the reports that follow, in order.
// It also makes the log's lines of the search (line_messages.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "line_engine.h"
#include "line_words.h"

// The search made at each speed.
enum TSweepSearch : std::uint8_t {
    swRange,  // the address-range search
    swQuick,  // the quick search (address 0)
};

struct TSweepPlan {
    TSweepSearch fSearch = swRange;
    std::int32_t fDriverIndex = -1;
    std::uint8_t fFrom = 1;
    std::uint8_t fTill = 255;
    std::uint32_t fReadTimeoutMs = 150;
};

// A sensor found, with the speed it answered at.
struct TSpeedFind {
    TFoundSensor fSensor;
    std::uint32_t fBaudRate = 0;

    bool operator==(const TSpeedFind&) const = default;
};

// What the line is to do next.
enum TSweepStepKind : std::uint8_t {
    swsWait,    // nothing: a report of the step under way is still to come
    swsReopen,  // reopen the port at fBaudRate
    swsSearch,  // search at the speed the port is open at now
    swsEnd,     // the search is over (fRestore: the found sensors are those of an earlier speed)
};

struct TSweepStep {
    TSweepStepKind fKind = swsWait;
    std::uint32_t fBaudRate = 0;
    bool fRestore = false;

    bool operator==(const TSweepStep&) const = default;
};

// How the search ended.
enum TSweepEnd : std::uint8_t {
    sweDone,        // every speed searched, or stopped by the operator; the port left as chosen
    swePortClosed,  // the port closed under it (closed, lost, or a reopening failed)
    sweCancelled,   // everything posted was dropped (the window closes, tarvel-cli stops)
};

class TSpeedSearch {
public:
    // Begins with the port open at aPortBaudRate: searched there at once when
    // that is the first speed, otherwise reopened at it.
    TSweepStep Start(const TSweepPlan& aPlan, std::uint32_t aPortBaudRate);
    // The search's reopening has been reported: the port open at the speed
    // asked, or not (aUsable false: it did not open, or a close is pending).
    TSweepStep PortReopened(bool aUsable);
    // The search at the current speed ended with aSensors found there;
    // aUsable false: the port is closed, lost, or a close is pending.
    TSweepStep SearchEnded(const TFoundSensors& aSensors, bool aUsable);
    // The operator's stop: no further speed is searched (the search under way
    // ends as a stop ends it), and the port goes to the speed chosen.
    void Stop() { fStopped = true; }
    // Everything posted was dropped: no further step.
    void Cancel();

    bool On() const { return fState != sIdle && fState != sEnded; }
    bool Ended() const { return fState == sEnded; }
    // A reopening of the search's is under way: the port's reports are its own.
    bool Reopening() const { return fState == sReopening || fState == sReturning; }
    // A search at a speed is under way.
    bool Searching() const { return fState == sSearching; }
    bool Stopped() const { return fStopped; }
    const TSweepPlan& Plan() const { return fPlan; }
    // The speed searched now (or gone to at the end).
    std::uint32_t BaudRate() const { return fBaudRate; }
    // Every sensor found, in the order found.
    const std::vector<TSpeedFind>& Finds() const { return fFinds; }
    // The speed the port is left at, and the sensors found there.
    std::uint32_t LeftAt() const { return fLeftAt; }
    TFoundSensors SensorsLeft() const;
    TSweepEnd End() const { return fEnd; }

    // --- The log's lines ---------------------------------------------------------
    // The search at the current speed begins.
    TLogLines SpeedLines(TUiLanguage aLanguage = TUiLanguage::ru) const;
    // A sensor found at the current speed.
    TLogLines FoundLines(std::uint8_t aAddress, const std::string& aDeviceName,
                         TUiLanguage aLanguage = TUiLanguage::ru) const;
    // The end: where sensors were found and where the port is left.
    TLogLines EndLines(TUiLanguage aLanguage = TUiLanguage::ru) const;

private:
    enum TState : std::uint8_t { sIdle, sReopening, sSearching, sReturning, sEnded };

    // No further speed: to the speed chosen, unless the port is there.
    TSweepStep Conclude();
    TSweepStep Finish(TSweepEnd aEnd, bool aRestore = false);

    TState fState = sIdle;
    TSweepPlan fPlan;
    std::uint32_t fStartBaudRate = 0;
    std::size_t fSpeed = 0;  // index of the speed searched in kLineBaudRates
    std::uint32_t fBaudRate = 0;
    std::uint32_t fLeftAt = 0;
    bool fStopped = false;
    TSweepEnd fEnd = sweDone;
    std::vector<TSpeedFind> fFinds;
};

// The lines of a sensor the range search found, and of a driver the quick
// search asked, the same in the window and tarvel-cli: a find names its
// speed while aSweep is on.
TLogLines SearchFoundLines(const TLineWords& aWords, const TSpeedSearch& aSweep, const TFoundSensor& aSensor);
TLogLines QuickSearchTriedLines(const TLineWords& aWords, const TSpeedSearch& aSweep, const TQuickSearchTry& aTry);
