/*
 * Drives one command from loading the drivers to the exit code. Run sets up the engine and the
 * line session, opens the port through Perform, lets RunCommand choose the work, then closes the
 * port and lets FinishMqtt settle the code. The engine's reports change the session and the result
 * fields under fLock on another thread, so the methods here post work, wait on fChanged and read
 * the outcome under that lock. A stop noticed in a wait is kept in fStopSeen, which outranks the
 * command's own code at the end.
 */
#include "cli_command.h"

#include "cli_session.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "driver_choice.h"
#include "cli_output.h"
#include "ports_command.h"
#include "cli_speed_search.h"
#include "stats_command.h"
#include "cli_text.h"
#include "com_port_transport.h"
#include "inclinometer_drivers.h"
#include "line_commands.h"
#include "line_constants.h"
#include "line_engine.h"
#include "line_session.h"
#include "mqtt_publisher.h"
#include "reading_recorder.h"
#include "record_writer.h"

// --- The run ------------------------------------------------------------------

int TCliSession::Run() {
    // Declared before the engine, so that its reports find them until it is gone.
    std::optional<TEngineCommands> commands;
    std::optional<TLineSession> session;
    TLineEngine engine(*this);
    commands.emplace(engine);
    session.emplace(*commands, fLanguage);
    // The reports use this pointer without testing it, so it has to be set before a command is
    // posted.
    fSession = &*session;  // before the first command: no report comes earlier

    std::string libraryError;
    try {
        fDriverNames = engine.LoadDrivers(fEnv.fDriverFolder);
    } catch (const TDriverLibraryError& error) {
        // As in the window: the drivers loaded before the faulty library serve.
        libraryError = error.what();
        fDriverNames = engine.DriverNames();
    }
    // Wrong usage ends the run before anything is written or opened.
    const std::int32_t driverIndex =
        ChooseDriver(fOptions.fDriver, fDriverNames, engine.DriverFiles(), fOptions.fCommand);
    {
        std::lock_guard<std::mutex> guard(fLock);
        for (const std::string& name : fDriverNames) fOutput.Log(fWords.DriverAdded(name));
        if (!libraryError.empty()) fOutput.Log(libraryError);
        if (fDriverNames.empty()) fOutput.Note("no driver library in " + fEnv.fDriverFolder);
    }

    if (fOptions.fCommand == ccRead && !fOptions.fOutput.empty() && !OpenOutput()) return kExitOutputFailed;
    if (fOptions.fCommand == ccRead && fOptions.fMqtt.fEnabled && !StartMqtt()) return kExitMqttFailed;

    // Set before the port is opened, so the engine already knows what to do if the port is lost
    // during the first exchange.
    engine.SetReopenLostPort(fOptions.fReconnect);
    Perform([this](TLineSession& aSession) {
        aSession.OpenPort({.fPortName = fOptions.fPort,
                           .fBaudRate = fOptions.fBaudRate,
                           .fDelayBeforeReadMs = fOptions.fDelayMs,
                           .fReadTimeoutMs = kOpenReadTimeoutMs,
                           .fOptions = PortOptions()});
    });
    if (!PortOpen()) return FinishMqtt(kExitPortFailed);
    // A stop that came while the port was opening skips the command, yet the port is still closed
    // below.
    const int code = CheckStop() ? kExitStopped : RunCommand(driverIndex);
    // A single step, and the last one: a stop now need not cancel it.
    Perform([](TLineSession& aSession) { aSession.ClosePort(); }, false);
    // A cancelled command may return kExitSensorFailed merely because it found nothing; fStopSeen
    // replaces that with kExitStopped.
    return FinishMqtt(fStopSeen ? kExitStopped : code);
}

bool TCliSession::StartMqtt() {
    // Both callbacks take fLock, which is not recursive, so the publisher must not be called with
    // the lock held where it may report.
    TMqttReport report{[this](const std::string& aLine) {
                           std::lock_guard<std::mutex> guard(fLock);
                           fOutput.Log(aLine);
                       },
                       [this](const std::string& aText) {
                           std::lock_guard<std::mutex> guard(fLock);
                           fOutput.Note(aText);
                       },
                       fLanguage};
    try {
        fMqtt = std::make_unique<TMqttPublisher>(fOptions.fMqtt, fOptions.fPort, std::move(report));
        return true;
    } catch (const TMqttSetupError& error) {
        std::lock_guard<std::mutex> guard(fLock);
        fOutput.Note(error.what());
        return false;
    }
}

int TCliSession::FinishMqtt(int aCode) {
    if (!fMqtt) return aCode;
    // Called without fLock, since what the publisher reports while finishing needs it.
    const std::uint64_t lost = fMqtt->Finish();
    // A refusal also counts as a stop in StopAsked, so the code may arrive as kExitStopped; the
    // refusal is the real cause and goes first.
    if (fMqtt->Refused()) return kExitMqttFailed;
    // Lost readings only spoil a success: with 3 lost, kExitDone becomes kExitMqttUndelivered, but
    // kExitStopped stays.
    return aCode == kExitDone && lost > 0 ? kExitMqttUndelivered : aCode;
}

bool TCliSession::OpenOutput() {
    if (fRecorder.Open(fOptions.fOutput)) return true;
    std::lock_guard<std::mutex> guard(fLock);
    if (fRecorder.Failure() == rfOtherHeader) {
        std::string header = TRecordWriter(ofCsv, ReadingColumns()).Header();
        header.pop_back();
        fOutput.Note(fOptions.fOutput + " holds another table: its first line is not \"" + header +
                     "\"; choose another file");
    } else
        fOutput.Note("cannot write to " + fOptions.fOutput + ": " + fRecorder.ErrorText());
    return false;
}

int TCliSession::RunCommand(std::int32_t aDriverIndex) {
    const std::uint32_t timeout = static_cast<std::uint32_t>(fOptions.fTimeoutMs);
    switch (fOptions.fCommand) {
    case ccScan:
    case ccFind: {
        {
            std::lock_guard<std::mutex> guard(fLock);
            fOutput.StartTable(SearchColumns(fOptions, kAddressWidth, DriverWidth()));
            // Set before the search is posted: SearchFound writes rows only in phScan, while a
            // find's rows come from QuickSearchFinished.
            fPhase = fOptions.fCommand == ccScan ? phScan : phFind;
        }
        if (fOptions.fAllSpeeds) {
            Perform([&](TLineSession& aSession) {
                aSession.StartSpeedSearch(CliSweepPlan(fOptions, aDriverIndex));
                fOutput.Log(aSession.TakeSpeedSearchLines());
            });
            std::lock_guard<std::mutex> guard(fLock);
            // A search over several speeds is judged by its own list of finds, not by the
            // session's found sensors as below.
            return fSession->SpeedSearch().Finds().empty() ? kExitSensorFailed : kExitDone;
        } else if (fOptions.fCommand == ccScan) {
            Perform([&](TLineSession& aSession) {
                aSession.StartSearch(aDriverIndex, fOptions.fFrom, fOptions.fTo, timeout);
            });
        } else {
            Perform([&](TLineSession& aSession) { aSession.QuickSearch(aDriverIndex, timeout); });
        }
        std::lock_guard<std::mutex> guard(fLock);
        return fSession->Sensors().empty() ? kExitSensorFailed : kExitDone;
    }
    case ccSetAddress: {
        {
            std::lock_guard<std::mutex> guard(fLock);
            fOutput.StartTable(
                {{"address", kAddressWidth}, {"new_address", 0}, {"driver", DriverWidth()}, {"result", 0}});
        }
        const std::optional<TFoundSensor> sensor = Locate(aDriverIndex);
        if (!sensor) return kExitSensorFailed;
        // A stop after the sensor was located ends the command here, before its address is
        // touched.
        if (CheckStop()) return kExitStopped;
        {
            std::lock_guard<std::mutex> guard(fLock);
            fPhase = phSetAddress;
        }
        Perform([&](TLineSession& aSession) { aSession.SetAddress(*sensor, fOptions.fNewAddress); });
        std::lock_guard<std::mutex> guard(fLock);
        // AddressChangeDone sets fChangeResult. It starts as crInternalError, so a change that
        // never reported counts as failed.
        return fChangeResult == crOK ? kExitDone : kExitSensorFailed;
    }
    case ccRead: return RunRead(aDriverIndex);
    case ccZeroMode:
    case ccSetSpeed:
    case ccSetFilter:
    case ccSave:
    case ccFactoryReset: return RunSetting(aDriverIndex);
    // RunCliCommand serves ports and stats without a session, so they have no work here.
    case ccNone:
    case ccPorts:
    case ccStats: break;
    }
    return kExitUsage;
}

std::optional<TFoundSensor> TCliSession::Locate(std::int32_t aDriverIndex) {
    if (CheckStop()) return std::nullopt;
    {
        std::lock_guard<std::mutex> guard(fLock);
        fPhase = phLocate;
    }
    // The same address as both ends makes the range one address long.
    Perform([&](TLineSession& aSession) {
        aSession.StartSearch(aDriverIndex, fOptions.fAddress, fOptions.fAddress,
                             static_cast<std::uint32_t>(fOptions.fTimeoutMs));
    });
    std::lock_guard<std::mutex> guard(fLock);
    // Returned by value, so the caller's copy does not depend on the session's list once the lock
    // is released.
    if (!fSession->Sensors().empty()) return fSession->Sensors().front();
    // After a stop the search may have been cut short, so silence says nothing about the address.
    if (!fStopSeen) fOutput.Note("no sensor answered at address " + std::to_string(fOptions.fAddress));
    return std::nullopt;
}

void TCliSession::Perform(const std::function<void(TLineSession&)>& aPost, bool aCancellable) {
    std::unique_lock<std::mutex> guard(fLock);
    // Posted under fLock, so no report can change the session between the posting and the first
    // AtRest check. For the same reason aPost must not take the lock itself.
    aPost(*fSession);
    while (!fSession->AtRest()) {
        if (aCancellable && !fCancelled && StopAsked()) {
            // fCancelled is never reset, so CancelAll runs at most once in a run; CommandEnded
            // also reads it to stop a round from going on.
            fCancelled = true;
            fStopSeen = true;
            fSession->CancelAll();
            // Looks at AtRest again at once, as cancelling may have left nothing to wait for.
            continue;
        }
        // Releases fLock while waiting, which lets the reports in; CommandEnded wakes it, and the
        // timeout bounds how late a stop is noticed.
        fChanged.wait_for(guard, kStopCheck);
    }
}

bool TCliSession::Pause(std::uint32_t aMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aMs);
    std::unique_lock<std::mutex> guard(fLock);
    for (;;) {
        // Asked before the deadline, so even a pause of 0 ms notices a stop.
        if (StopAsked()) {
            fStopSeen = true;
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return true;
        // Sleeps in slices: a pause of 50 ms waits about 20, 20 and 10 ms. An early wake-up just
        // goes round again.
        fChanged.wait_for(guard, std::min<std::chrono::steady_clock::duration>(deadline - now, kStopCheck));
    }
}

bool TCliSession::AwaitReopen() {
    std::unique_lock<std::mutex> guard(fLock);
    // PortOpenDone wakes this wait when the port is reopened; the condition is checked again after
    // each wake-up, whatever caused it.
    while (!MayPoll()) {
        if (StopAsked()) {
            fStopSeen = true;
            return false;
        }
        fChanged.wait_for(guard, kStopCheck);
    }
    return true;
}

bool TCliSession::CheckStop() {
    std::lock_guard<std::mutex> guard(fLock);
    if (StopAsked()) fStopSeen = true;
    // Returns the remembered flag, so a stop seen by an earlier wait still counts.
    return fStopSeen;
}

// The widest loaded driver name as TextWidth measures it, or 0 when no driver is loaded.
std::size_t TCliSession::DriverWidth() const {
    std::size_t width = 0;
    for (const std::string& name : fDriverNames) width = std::max(width, TextWidth(name));
    return width;
}

int RunCliCommand(const TCliOptions& aOptions, const TCliEnvironment& aEnvironment) {
    if (aOptions.fCommand == ccPorts) return RunPortsCommand(aOptions, aEnvironment);
    if (aOptions.fCommand == ccStats) return RunStatsCommand(aOptions, aEnvironment);
    TCliSession session(aOptions, aEnvironment);
    return session.Run();
}
