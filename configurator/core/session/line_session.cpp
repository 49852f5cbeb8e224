#include "line_session.h"

#include <algorithm>
#include <utility>

namespace {

// The get and the set of the zero mode are one operation to the operator.
TSensorSettingKind OperationOf(TSensorSettingKind aKind) { return aKind == sskGetZeroMode ? sskSetZeroMode : aKind; }

}  // namespace

TLineState TLineSession::State() const {
    TLineState state;
    state.fPortOpen = fPortOpen;
    state.fClosePending = fClosePending;
    state.fSearching = fSearching;
    state.fBusy = Busy();
    state.fPolling = fPollingOn;
    return state;
}

bool TLineSession::Lacks(const TFoundSensor& aSensor, TSensorSettingKind aKind) const {
    const auto found = fLacking.find(aSensor.fDevice);
    return found != fLacking.end() && found->second.count(OperationOf(aKind)) > 0;
}

TLineCommandId TLineSession::Posted(TLineCommandId aId) {
    fCommands.insert(aId);
    fIdle = false;
    return aId;
}

void TLineSession::Reported(TLineCommandKind aKind) {
    for (auto at = fStarted.rbegin(); at != fStarted.rend(); ++at) {
        if (at->second != aKind) continue;
        fCommands.erase(at->first);
        fStarted.erase(std::next(at).base());
        return;
    }
}

TLineCommandId TLineSession::OpenPort(const TPortOpening& aOpening) { return Posted(fLine.OpenPort(aOpening)); }

TLineCommandId TLineSession::ClosePort() {
    fClosePending = true;
    return Posted(fLine.ClosePort());
}

TLineCommandId TLineSession::StartSearch(std::int32_t aDriverIndex, std::uint8_t aFrom, std::uint8_t aTill,
                                         std::uint32_t aReadTimeoutMs) {
    fSensors.clear();
    fSearching = true;
    return Posted(fLine.StartSearch(aDriverIndex, aFrom, aTill, aReadTimeoutMs));
}

void TLineSession::StopSearch() {
    if (fSweep.On()) fSweep.Stop();
    fLine.StopSearch();
}

void TLineSession::CancelAll() {
    if (fSweep.On()) {
        // Only a range search under way reports its end now.
        fSearching = fSweep.Searching() && fSweep.Plan().fSearch == swRange;
        fSweep.Cancel();
        fSweepEnded = true;
    }
    fLine.CancelAll();
}

void TLineSession::StartSpeedSearch(const TSweepPlan& aPlan) {
    fSensors.clear();
    fSearching = true;
    fSweepEnded = false;
    Take(fSweep.Start(aPlan, fPortBaudRate));
}

void TLineSession::Take(const TSweepStep& aStep) {
    const TSweepPlan& plan = fSweep.Plan();
    switch (aStep.fKind) {
    case swsWait: break;
    case swsReopen:
        // As after a speed change: nothing else runs until it is reported.
        fClosePending = true;
        Posted(fLine.ReopenPort(aStep.fBaudRate, static_cast<std::int32_t>(plan.fReadTimeoutMs)));
        break;
    case swsSearch:
        for (std::string& line : fSweep.SpeedLines(fLanguage)) fSweepLines.push_back(std::move(line));
        if (plan.fSearch == swRange)
            Posted(fLine.StartSearch(plan.fDriverIndex, plan.fFrom, plan.fTill, plan.fReadTimeoutMs));
        else
            Posted(fLine.QuickSearch(plan.fDriverIndex, plan.fReadTimeoutMs));
        break;
    case swsEnd:
        fSearching = false;
        fSensors = fSweep.SensorsLeft();
        // The line's own list is of the last speed searched.
        if (aStep.fRestore) Posted(fLine.RestoreSensors(fSensors));
        for (std::string& line : fSweep.EndLines(fLanguage)) fSweepLines.push_back(std::move(line));
        fSweepEnded = true;
        break;
    }
}

TLineCommandId TLineSession::QuickSearch(std::int32_t aDriverIndex, std::uint32_t aReadTimeoutMs) {
    fSensors.clear();
    return Posted(fLine.QuickSearch(aDriverIndex, aReadTimeoutMs));
}

TLineCommandId TLineSession::SetAddress(const TFoundSensor& aSensor, std::uint8_t aNewAddress) {
    return Posted(fLine.SetAddress(aSensor, aNewAddress));
}

TLineCommandId TLineSession::SensorSetting(const TFoundSensor& aSensor, TSensorSettingKind aKind,
                                           std::uint32_t aValue) {
    return Posted(fLine.SensorSetting(aSensor, aKind, aValue));
}

TLineCommandId TLineSession::ChangeSpeed(const TFoundSensor& aSensor, std::uint32_t aBaudRate,
                                         std::int32_t aReadTimeoutMs) {
    fClosePending = true;
    fSpeedCheck = TSpeedCheck{aSensor, aBaudRate};
    return Posted(fLine.ReopenPort(aBaudRate, aReadTimeoutMs));
}

TLineCommandId TLineSession::PollOne(const TFoundSensor& aSensor, bool aInSeconds) {
    fPollInSeconds = aInSeconds;
    fPollPending = true;
    const TLineCommandId id = fLine.PollCycle(aSensor);
    fPollCycles.insert(id);
    fIdle = false;
    return id;
}

bool TLineSession::StartRound(bool aInSeconds) {
    fPollInSeconds = aInSeconds;
    fPollPending = true;
    fRound.Start(fSensors);
    return NextOfRound(true);
}

bool TLineSession::NextOfRound(bool aGoOn) {
    if (aGoOn && fPortOpen && !fClosePending) {
        if (const std::optional<TFoundSensor> next = fRound.Next()) {
            fPollCycles.insert(fLine.PollCycle(*next));
            fIdle = false;
            return true;
        }
    }
    // The round is over, or it may not go on.
    EndPoll();
    return false;
}

void TLineSession::EndPoll() {
    fRound.End();
    fPollPending = false;
}

void TLineSession::CommandStarted(TLineCommandId aId, TLineCommandKind aKind) {
    if (aKind == lckPollCycle)
        fPollUnderWay = aId;
    else
        fStarted.emplace_back(aId, aKind);
}

void TLineSession::CommandEnded(TLineCommandId aId, TLineCommandKind aKind, TLineCommandEnd aHow) {
    if (aHow == lceDropped) {
        switch (aKind) {
        case lckSearch: fSearching = false; break;
        case lckClosePort: fClosePending = false; break;
        case lckReopenPort:
            fClosePending = false;
            fSpeedCheck.reset();
            break;
        default: break;
        }
    }
    fCommands.erase(aId);
    fPollCycles.erase(aId);
    std::erase_if(fStarted, [aId](const auto& aStarted) { return aStarted.first == aId; });
}

bool TLineSession::LineIdle() {
    fIdle = AtRest();
    return fIdle;
}

bool TLineSession::PortOpenDone(const TPortOpenResult& aResult) {
    fPortName = aResult.fPortName;
    fPortNum = aResult.fPortNum;
    fPortBaudRate = aResult.fBaudRate;
    if (aResult.fReopened) {
        // A lost port back by itself: no command of the client's ends.
        fPortOpen = true;
        return false;
    }
    Reported(lckOpenPort);
    Reported(lckReopenPort);
    fPortOpen = aResult.fOpened;
    // Reopened after a speed change: does the sensor answer here?
    if (const std::optional<TSpeedCheck> check = std::exchange(fSpeedCheck, std::nullopt); check && fPortOpen) {
        fCheckBaudRate = aResult.fBaudRate;
        SensorSetting(check->fSensor, sskCheck);
    }
    if (!fSweep.Reopening()) return false;
    // A close asked for meanwhile ends the search.
    Take(fSweep.PortReopened(fPortOpen && !fClosePending));
    return fPortOpen;
}

bool TLineSession::PortClosed(const TPortCloseResult& aResult) {
    Reported(lckClosePort);
    fClosePending = false;
    fPortOpen = false;
    return fSweep.Reopening() && aResult.fWasOpen;
}

void TLineSession::PortLost(const TPortLostReport&) {
    // As after a close; the command under way has ended early.
    fPortOpen = false;
}

void TLineSession::SearchFinished(const TFoundSensors& aSensors) {
    Reported(lckSearch);
    fSearching = false;
    fSensors = aSensors;
    if (fSweep.Searching()) {
        fSearching = true;
        Take(fSweep.SearchEnded(aSensors, fPortOpen && !fClosePending));
    }
}

void TLineSession::QuickSearchFinished(const TFoundSensors& aSensors) {
    Reported(lckQuickSearch);
    fSensors = aSensors;
    if (fSweep.Searching()) Take(fSweep.SearchEnded(aSensors, fPortOpen && !fClosePending));
}

TFoundSensor TLineSession::AddressChangeDone(const TAddressChange& aChange) {
    Reported(lckSetAddress);
    fSensors = aChange.fSensors;
    TFoundSensor now = aChange.fSensor;
    // The sensor answers at its new address from now on, saved or not.
    if (aChange.fChanged == crOK) now.fAddress = aChange.fNewAddress;
    return now;
}

TLineSession::TSettingNews TLineSession::SensorSettingDone(const TSensorSetting& aSetting) {
    Reported(lckSensorSetting);
    if (aSetting.fResult == crNotImplemented && aSetting.fKind != sskCheck)
        return fLacking[aSetting.fSensor.fDevice].insert(OperationOf(aSetting.fKind)).second ? snLacking
                                                                                             : snLackingKnown;
    if (aSetting.fKind == sskFactoryReset && aSetting.fResult == crOK)
        fSensors.erase(std::remove(fSensors.begin(), fSensors.end(), aSetting.fSensor), fSensors.end());
    return snResult;
}
