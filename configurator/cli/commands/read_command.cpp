// read: the sensor at --address, or every sensor a scan finds (--all), in
// rounds of the line session, --count of them.
#include <mutex>

#include "cli_alarms.h"
#include "cli_session.h"

int TCliSession::RunRead(std::int32_t aDriverIndex) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fOutput.StartTable(ReadColumns(DriverWidth(), fAlarms.Enabled()));
    }
    if (fOptions.fAll) {
        if (CheckStop()) return kExitStopped;
        {
            std::lock_guard<std::mutex> guard(fLock);
            fPhase = phScanAll;
        }
        Perform([&](TLineSession& aSession) {
            aSession.StartSearch(aDriverIndex, fOptions.fFrom, fOptions.fTo,
                                 static_cast<std::uint32_t>(fOptions.fTimeoutMs));
        });
        std::lock_guard<std::mutex> guard(fLock);
        if (fSession->Sensors().empty() && !fStopSeen)
            fOutput.Note("no sensor found in " + std::to_string(fOptions.fFrom) + " ... " +
                         std::to_string(fOptions.fTo));
    } else {
        Locate(aDriverIndex);
    }
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (fSession->Sensors().empty()) return kExitSensorFailed;
        fPhase = phRead;
        if (fMqtt) fMqtt->Announce(fSession->Sensors(), fOptions.fUnits == auArcSeconds, fAlarms.Enabled());
    }
    // A round per --count: with --all each sensor once, in the order found.
    for (std::uint32_t round = 0; fOptions.fCount == 0 || round < fOptions.fCount; ++round) {
        if (round > 0 && !Pause(fOptions.fIntervalMs)) break;
        if (!ReadRound()) return kExitPortFailed;
        if (CheckStop()) break;
    }
    std::lock_guard<std::mutex> guard(fLock);
    if (!fSession->PortOpen() && !fOptions.fReconnect) return kExitPortFailed;
    const int code = fFailed ? kExitSensorFailed : fOutputFailed ? kExitOutputFailed : kExitDone;
    return fAlarms.AnyRaised() ? kExitAlarm : code;
}

bool TCliSession::ReadRound() {
    const bool inSeconds = fOptions.fUnits == auArcSeconds;
    bool started = false;
    while (!CheckStop()) {
        {
            std::lock_guard<std::mutex> guard(fLock);
            if (!MayPoll() && !fOptions.fReconnect) {
                fSession->EndPoll();
                return false;
            }
        }
        if (!AwaitReopen()) break;
        // The session posts each next cycle as the one before ends.
        Perform([&](TLineSession& aSession) {
            if (started)
                aSession.NextOfRound(true);
            else
                started = aSession.StartRound(inSeconds);
        });
        std::lock_guard<std::mutex> guard(fLock);
        const TPollRound& round = fSession->Round();
        // Still on: a lost port or a stop cut it short. A round that did not
        // start found the port lost.
        if (round.On() ? !round.Remaining() : started || fSession->PortOpen()) break;
    }
    std::lock_guard<std::mutex> guard(fLock);
    fSession->EndPoll();
    return true;
}
