/*
 * Runs the search over kLineBaudRates as a state machine driven by reports. Start gives the first
 * step, then PortReopened answers each swsReopen and SearchEnded each swsSearch; a report that
 * does not fit the current state gets swsWait and changes nothing. Conclude picks the speed to
 * leave the port at, and Finish closes the search. The log functions read the same state, so their
 * text depends on when they are called.
 */
#include "speed_search.h"

#include "line_constants.h"
#include "line_format.h"
#include "line_messages.h"

namespace lm = line_messages;

TSweepStep TSpeedSearch::Start(const TSweepPlan& aPlan, std::uint32_t aPortBaudRate) {
    fPlan = aPlan;
    fStartBaudRate = aPortBaudRate;
    fSpeed = 0;
    fBaudRate = kLineBaudRates[0];
    fLeftAt = 0;
    fStopped = false;
    fEnd = sweDone;
    fFinds.clear();
    // A port already at the first speed is searched as it is, with no PortReopened to wait for.
    if (aPortBaudRate == fBaudRate) {
        fState = sSearching;
        return {swsSearch, fBaudRate};
    }
    fState = sReopening;
    return {swsReopen, fBaudRate};
}

TSweepStep TSpeedSearch::PortReopened(bool aUsable) {
    switch (fState) {
    case sReopening:
        if (!aUsable) return Finish(swePortClosed);
        // A stop that came during the reopening: nothing is searched here.
        if (fStopped) return Conclude();
        fState = sSearching;
        return {swsSearch, fBaudRate};
    case sReturning:
        if (!aUsable) return Finish(swePortClosed);
        // The line's found sensors are those of the last speed searched.
        return Finish(sweDone, !SensorsLeft().empty());
    default: return {};
    }
}

TSweepStep TSpeedSearch::SearchEnded(const TFoundSensors& aSensors, bool aUsable) {
    if (fState != sSearching) return {};
    // Kept before aUsable is looked at, so what was found before the port was lost stays in
    // Finds().
    for (const TFoundSensor& sensor : aSensors) fFinds.push_back({sensor, fBaudRate});
    if (!aUsable) return Finish(swePortClosed);
    // With five speeds, index 4 is the last: 4 + 1 == 5 concludes instead of stepping past the
    // table.
    if (fStopped || fSpeed + 1 == kLineBaudRates.size()) return Conclude();
    fBaudRate = kLineBaudRates[++fSpeed];
    fState = sReopening;
    return {swsReopen, fBaudRate};
}

void TSpeedSearch::Cancel() {
    if (On()) Finish(sweCancelled);
}

TSweepStep TSpeedSearch::Conclude() {
    // The first speed where sensors answered; with none, where it began.
    std::uint32_t chosen = fStartBaudRate;
    // Finds are appended speed by speed, so the front one holds the earliest speed that answered.
    if (!fFinds.empty()) chosen = fFinds.front().fBaudRate;
    // Set before the port goes back, because PortReopened asks SensorsLeft, which compares with
    // fLeftAt, before Finish runs.
    fLeftAt = chosen;
    if (chosen == fBaudRate) return Finish(sweDone);
    fBaudRate = chosen;
    fState = sReturning;
    return {swsReopen, chosen};
}

TSweepStep TSpeedSearch::Finish(TSweepEnd aEnd, bool aRestore) {
    fState = sEnded;
    fEnd = aEnd;
    // On any other end fLeftAt keeps what it had: 0, or the speed Conclude had already chosen.
    if (aEnd == sweDone) fLeftAt = fBaudRate;
    return {swsEnd, fBaudRate, aRestore};
}

TFoundSensors TSpeedSearch::SensorsLeft() const {
    TFoundSensors sensors;
    if (fEnd != sweDone) return sensors;
    for (const TSpeedFind& find : fFinds)
        if (find.fBaudRate == fLeftAt) sensors.push_back(find.fSensor);
    return sensors;
}

TLogLines TSpeedSearch::SpeedLines(TUiLanguage aLanguage) const {
    return {FormatLine(LineText(lm::kSweepSpeed, aLanguage), {fBaudRate})};
}

TLogLines TSpeedSearch::FoundLines(std::uint8_t aAddress, const std::string& aDeviceName, TUiLanguage aLanguage) const {
    return {FormatLine(LineText(lm::kSweepFound, aLanguage), {aAddress, fBaudRate, aDeviceName})};
}

TLogLines TSpeedSearch::EndLines(TUiLanguage aLanguage) const {
    switch (fEnd) {
    case swePortClosed: return {LineText(lm::kSweepPortClosed, aLanguage)};
    case sweCancelled: return {};
    case sweDone: break;
    }
    if (fFinds.empty()) return {FormatLine(LineText(lm::kSweepNone, aLanguage), {fLeftAt})};
    // Each speed with its sensors, in the order searched.
    std::string speeds;
    std::size_t count = 0;
    // Finds of one speed lie side by side, so the inner loop takes them as one run: two at 9600
    // and one at 19200 make two groups, and count is 2.
    for (std::size_t at = 0; at < fFinds.size();) {
        const std::uint32_t speed = fFinds[at].fBaudRate;
        std::string sensors;
        for (; at < fFinds.size() && fFinds[at].fBaudRate == speed; ++at) {
            if (!sensors.empty()) sensors += ", ";
            sensors += FormatLine(LineText(lm::kSweepSensor, aLanguage),
                                  {fFinds[at].fSensor.fAddress, fFinds[at].fSensor.fDeviceName});
        }
        if (!speeds.empty()) speeds += ", ";
        speeds += FormatLine(LineText(lm::kSweepSpeedFinds, aLanguage), {speed, sensors});
        ++count;
    }
    if (count == 1) return {FormatLine(LineText(lm::kSweepOneSpeed, aLanguage), {fLeftAt})};
    return {FormatLine(LineText(lm::kSweepManySpeeds, aLanguage), {speeds, fLeftAt})};
}

TLogLines SearchFoundLines(const TLineWords& aWords, const TSpeedSearch& aSweep, const TFoundSensor& aSensor) {
    // FoundLines names the current speed, so a find must be logged before SearchEnded moves on to
    // the next.
    if (!aSweep.On()) return aWords.SearchFound(aSensor);
    return aSweep.FoundLines(aSensor.fAddress, aSensor.fDeviceName, aWords.Language());
}

TLogLines QuickSearchTriedLines(const TLineWords& aWords, const TSpeedSearch& aSweep, const TQuickSearchTry& aTry) {
    if (!aSweep.On() || aTry.fResult != crOK) return aWords.QuickSearchTried(aTry);
    return aSweep.FoundLines(aTry.fAddress, aTry.fDeviceName, aWords.Language());
}
