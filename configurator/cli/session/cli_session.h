// TCliSession: one run of a line command of tarvel-cli (cli_command.h). The
// run itself, the waits and the command's choice are in cli_session.cpp;
// the engine's reports in cli_session_events.cpp; read's rounds in
// commands/read_command.cpp; the sensor's settings in commands/setting_commands.cpp.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cli_alarms.h"
#include "cli_output.h"
#include "cli_command.h"
#include "line_engine.h"
#include "line_session.h"
#include "line_words.h"
#include "mqtt_publisher.h"
#include "reading_recorder.h"

// How often a wait looks for a stop request: a signal handler may only
// raise a flag, it cannot wake a waiting thread.
inline constexpr std::chrono::milliseconds kStopCheck{20};
// Text-format widths: an address, "2026-12-16T05:33:12.345+00:00", a reading.
inline constexpr std::size_t kAddressWidth = 7;
inline constexpr std::size_t kSettingWidth = 13;  // "factory_reset"
inline constexpr std::size_t kValueWidth = 8;

class TCliSession final : public TLineListener {
public:
    TCliSession(const TCliOptions& aOptions, const TCliEnvironment& aEnvironment)
        : fOptions(aOptions),
          fEnv(aEnvironment),
          fLanguage(LogLanguage(aOptions, aEnvironment)),
          fWords(".", fLanguage),
          fOutput(aEnvironment.fOut, aEnvironment.fErr, aOptions.fFormat,
                  std::size_t(aOptions.fTo) - aOptions.fFrom + 1, fLanguage),
          fAlarms(aOptions.fAlarms, fLanguage) {}

    // Opens the port, runs the command on the line, closes the port.
    int Run();

    // --- TLineListener: on the engine's thread ------------------------------
    // Each report goes to the line session first, under fLock.
    void CommandFailed(TLineCommandId, TLineCommandKind, const std::string& aMessage) override;
    void CommandStarted(TLineCommandId aId, TLineCommandKind aKind) override;
    void CommandEnded(TLineCommandId aId, TLineCommandKind aKind, TLineCommandEnd aHow) override;
    void PortOpenDone(const TPortOpenResult& aResult) override;
    void PortClosed(const TPortCloseResult& aResult) override;
    void PortLost(const TPortLostReport& aReport) override;
    void SearchStep(std::uint8_t aAddress) override;
    void SearchFound(const TFoundSensor& aSensor) override;
    void SearchFinished(const TFoundSensors& aSensors, bool aStopped) override;
    void QuickSearchTried(const TQuickSearchTry& aTry) override;
    void QuickSearchFinished(const TFoundSensors& aSensors) override;
    void AddressChangeDone(const TAddressChange& aChange) override;
    void PollCycleDone(const TPollReading& aReading) override;
    void SensorSettingDone(const TSensorSetting& aSetting) override;

private:
    // What the events of the command under way are for. phScanAll: the scan
    // of read --all, which logs what it finds but writes no rows of its own.
    enum TPhase : std::uint8_t { phNone, phScan, phScanAll, phLocate, phFind, phSetAddress, phRead, phSetting };

    int RunCommand(std::int32_t aDriverIndex);
    // read --output: the file opened, or why not told; before the port opens.
    bool OpenOutput();
    // read --mqtt: the publisher started, or why not told; before the port opens.
    bool StartMqtt();
    // The run's exit code once the publisher has finished (aCode without one).
    int FinishMqtt(int aCode);
    // The sensor at --address, asked through the chosen driver(s) as a range
    // search asks one address; it is then the session's one found sensor.
    std::optional<TFoundSensor> Locate(std::int32_t aDriverIndex);
    int RunRead(std::int32_t aDriverIndex);
    // One round of the session over its found sensors, to its end or to a
    // stop. A lost port cuts it short: with --reconnect the rest of it waits
    // for the port to be back; without, false.
    bool ReadRound();
    int RunSetting(std::int32_t aDriverIndex);
    // One settings operation on aSensor: its result, crInternalError when
    // the driver threw (CommandFailed tells what). aZeroMode gets what a
    // zero-mode read answered.
    TCommandResult Setting(const TFoundSensor& aSensor, TSensorSettingKind aKind, std::uint32_t aValue,
                           TSensorZeroMode* aZeroMode = nullptr);
    // After aSensor took aBaudRate: the port reopened at that speed with the
    // command's timeout as the read timeout, and the sensor asked there. The
    // check's result; crSerialError and aPortFailed when the port did not
    // open again.
    TCommandResult ChangeSpeed(const TFoundSensor& aSensor, std::uint32_t aBaudRate, bool& aPortFailed);
    // How the port is opened: --fast, and where sysfs is.
    TPortOptions PortOptions() const {
        TPortOptions options;
        options.fFastExchange = fOptions.fFast;
        options.fSysClassTtyDir = fEnv.fSysClassTtyDir;
        return options;
    }

    // Posts through aPost (under fLock) and waits until every command posted
    // has ended, those the session posts meanwhile too. A stop request
    // meanwhile cancels everything once (unless aCancellable is false).
    void Perform(const std::function<void(TLineSession&)>& aPost, bool aCancellable = true);
    // Waits aMs; false, at once, on a stop request.
    bool Pause(std::uint32_t aMs);
    // With the port lost: waits until a poll may run again, the line having
    // reopened the port (--reconnect); false on a stop request.
    bool AwaitReopen();
    // True, and remembered, when a stop was asked for.
    bool CheckStop();
    // A broker that refuses the connection ends the run as a stop does.
    bool StopAsked() const { return (fEnv.fStopRequested && fEnv.fStopRequested()) || (fMqtt && fMqtt->Refused()); }
    // The callers hold fLock.
    bool MayPoll() const { return fSession->May(laPoll, {.fSensorSelected = !fSession->Sensors().empty()}); }
    bool PortOpen() {
        std::lock_guard<std::mutex> guard(fLock);
        return fSession->PortOpen();
    }
    std::size_t DriverWidth() const;

    const TCliOptions& fOptions;
    const TCliEnvironment& fEnv;
    const TUiLanguage fLanguage;  // the log's
    const TLineWords fWords;      // with a dot: what scripts read

    std::mutex fLock;  // guards everything below, the line session and the output
    std::condition_variable fChanged;
    // The line as the engine's reports left it: the port, the commands
    // under way, the found sensors, the round of a reading.
    TLineSession* fSession = nullptr;
    TCliOutput fOutput;
    bool fCancelled = false;
    bool fStopSeen = false;
    TPhase fPhase = phNone;
    std::vector<std::string> fDriverNames;
    TReadingRecorder fRecorder;  // read --output
    TCliAlarms fAlarms;          // read --limit-x, --limit-y
    bool fOutputFailed = false;  // a row did not reach it
    TCommandResult fChangeResult = crInternalError;
    bool fFailed = false;                    // a reading failed, or a driver threw
    std::optional<TSensorSetting> fSetting;  // the last settings operation's report
    // Last: it reports through this session until it is gone.
    std::unique_ptr<TMqttPublisher> fMqtt;  // read --mqtt
};
