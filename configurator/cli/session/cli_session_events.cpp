// TCliSession's side of the engine's reports: each goes to the line session
// under the lock, and its log lines and rows are written there.
#include <mutex>
#include <optional>
#include <string>

#include "cli_alarms.h"
#include "cli_session.h"
#include "cli_speed_search.h"
#include "cli_text.h"
#include "line_messages.h"
#include "port_open_cause.h"
#include "reading_recorder.h"

namespace lm = line_messages;

void TCliSession::CommandFailed(TLineCommandId, TLineCommandKind, const std::string& aMessage) {
    std::lock_guard<std::mutex> guard(fLock);
    fFailed = true;
    if (aMessage.empty())
        fOutput.Note("a driver failed without saying why");
    else
        fOutput.Log(aMessage);
}

void TCliSession::CommandStarted(TLineCommandId aId, TLineCommandKind aKind) {
    std::lock_guard<std::mutex> guard(fLock);
    fSession->CommandStarted(aId, aKind);
}

void TCliSession::CommandEnded(TLineCommandId aId, TLineCommandKind aKind, TLineCommandEnd aHow) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fSession->CommandEnded(aId, aKind, aHow);
        // A cycle of the round has ended, read or failed: the next sensor's
        // follows unless a stop came. A lost port leaves the rest of the
        // round to ReadRound, which waits for the port or ends the reading.
        if (aKind == lckPollCycle && fSession->Round().On() && fSession->PortOpen())
            fSession->NextOfRound(!fCancelled && !StopAsked());
    }
    fChanged.notify_all();
}

void TCliSession::PortOpenDone(const TPortOpenResult& aResult) {
    std::lock_guard<std::mutex> guard(fLock);
    // After a speed change the session posts the sensor's check here; a
    // search at every speed its search at the new speed.
    if (fSession->PortOpenDone(aResult)) {
        fOutput.Log(fSession->TakeSpeedSearchLines());
        return;
    }
    // tarvel-cli names the port as the transport does.
    const std::string& port = aResult.fPortName;
    const TPortOpenFacts facts = aResult.fOpened ? TPortOpenFacts{} : LookIntoPortOpenError(port, aResult.fError);
    // The adapter's latency timer is told once a run.
    const bool tellLatency = aResult.fOpened && !aResult.fReopened && TLineWords::SlowLatencyTimer(aResult) &&
                             fSession->FirstLatencyNote(port);
    fOutput.Log(fWords.PortOpenDone(aResult, port, facts, tellLatency));
    if (aResult.fReopened)
        fChanged.notify_all();
    else if (!aResult.fOpened)
        fOutput.Note(PortOpenFailureText(port, aResult.fBaudRate, aResult.fError, facts));
    fOutput.Log(fSession->TakeSpeedSearchLines());
}

void TCliSession::PortClosed(const TPortCloseResult& aResult) {
    std::lock_guard<std::mutex> guard(fLock);
    if (!fSession->PortClosed(aResult) && aResult.fWasOpen) fOutput.Log(fWords.PortClosed(aResult, aResult.fPortName));
}

void TCliSession::PortLost(const TPortLostReport& aReport) {
    std::lock_guard<std::mutex> guard(fLock);
    fSession->PortLost(aReport);
    const TPortLoss& loss = aReport.fLoss;
    fOutput.Log(fWords.PortLost(aReport, loss.fPortName));
    fOutput.Note("lost the port " + loss.fPortName + (loss.fSystemText.empty() ? "" : ": " + loss.fSystemText));
    fChanged.notify_all();
}

void TCliSession::SearchStep(std::uint8_t aAddress) {
    std::lock_guard<std::mutex> guard(fLock);
    if ((fPhase != phScan && fPhase != phScanAll) || !fEnv.fProgressBar) return;
    fOutput.Bar(std::size_t(aAddress) - fOptions.fFrom + 1);
}

void TCliSession::SearchFound(const TFoundSensor& aSensor) {
    std::lock_guard<std::mutex> guard(fLock);
    fOutput.Log(SearchFoundLines(fWords, fSession->SpeedSearch(), aSensor));
    if (fPhase == phScan) fOutput.Row(FoundRow(aSensor, *fSession));
}

void TCliSession::SearchFinished(const TFoundSensors& aSensors, bool aStopped) {
    std::lock_guard<std::mutex> guard(fLock);
    fSession->SearchFinished(aSensors);
    if (fPhase != phScan && fPhase != phScanAll) return;
    fOutput.ClearBar();
    // A stopped scan ends without the window's closing words, as the window
    // does when it is closed during a search.
    if (!aStopped) fOutput.Log(LineText(lm::kSearchFinished, fLanguage));
    fOutput.Log(fSession->TakeSpeedSearchLines());
}

void TCliSession::QuickSearchTried(const TQuickSearchTry& aTry) {
    std::lock_guard<std::mutex> guard(fLock);
    fOutput.Log(QuickSearchTriedLines(fWords, fSession->SpeedSearch(), aTry));
}

void TCliSession::QuickSearchFinished(const TFoundSensors& aSensors) {
    std::lock_guard<std::mutex> guard(fLock);
    // Written at the speed they answered at, before the search goes on.
    for (const TFoundSensor& sensor : aSensors) fOutput.Row(FoundRow(sensor, *fSession));
    fSession->QuickSearchFinished(aSensors);
    fOutput.Log(fSession->TakeSpeedSearchLines());
}

void TCliSession::AddressChangeDone(const TAddressChange& aChange) {
    std::lock_guard<std::mutex> guard(fLock);
    fSession->AddressChangeDone(aChange);
    const std::string& name = aChange.fSensor.fDeviceName;
    const int oldAddress = aChange.fSensor.fAddress;
    const int newAddress = aChange.fNewAddress;
    fOutput.Log(fWords.AddressChangeDone(aChange));
    // The row's result: the first failure. No save result: the driver threw,
    // and CommandFailed tells what. A family without a save command stores
    // every setting at once.
    TCommandResult failure = aChange.fChanged;
    if (failure == crOK && !aChange.fSaved)
        failure = crInternalError;
    else if (failure == crOK && *aChange.fSaved != crNotImplemented)
        failure = *aChange.fSaved;
    fChangeResult = failure;
    fOutput.Row({std::int64_t(oldAddress), std::int64_t(newAddress), name, std::string(ResultText(failure))});
}

void TCliSession::PollCycleDone(const TPollReading& aReading) {
    std::lock_guard<std::mutex> guard(fLock);
    const bool arcSeconds = fOptions.fUnits == auArcSeconds;
    // The time the cycle began, not the time its report came.
    const std::string time = CycleTimeText(aReading.fStartedAt);
    fOutput.Log(fWords.PollCycleDone(aReading, arcSeconds));

    if (ReadingResult(aReading) != crOK) fFailed = true;
    // The file first: a row seen on standard output is on the disk.
    if (fRecorder.IsOpen() && !fRecorder.Write(time, aReading, arcSeconds)) {
        // Reading goes on; the file may find room again.
        if (!fOutputFailed) fOutput.Note("cannot write to " + fOptions.fOutput + ": " + fRecorder.ErrorText());
        fOutputFailed = true;
    }
    // With limits: the alarm's lines after the reading's, its code last in the row.
    const std::optional<TCliAlarmStep> alarm = fAlarms.Feed(aReading, arcSeconds);
    if (alarm) fOutput.Log(alarm->fLines);
    if (fMqtt) fMqtt->Publish(time, aReading, arcSeconds, alarm ? std::optional(alarm->fCode) : std::nullopt);
    fOutput.Row(ReadValues(time, aReading, arcSeconds, alarm));
}

void TCliSession::SensorSettingDone(const TSensorSetting& aSetting) {
    std::lock_guard<std::mutex> guard(fLock);
    fSession->SensorSettingDone(aSetting);
    fSetting = aSetting;
    // A family that lacks the operation fails it as any other refusal does;
    // the check asks at the speed just given.
    fOutput.Log(fWords.SensorSettingDone(aSetting, slkNoList, fOptions.fNewBaudRate));
}
