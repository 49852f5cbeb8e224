#include "cli_session.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "cli_drivers.h"
#include "cli_platform.h"
#include "cli_text.h"
#include "com_port_transport.h"
#include "inclinometer_drivers.h"
#include "line_constants.h"
#include "line_engine.h"
#include "line_messages.h"
#include "line_words.h"
#include "mqtt_publisher.h"
#include "port_open_cause.h"
#include "reading_recorder.h"
#include "record_writer.h"

namespace lm = line_messages;

namespace {

// How often a wait looks for a stop request: a signal handler may only
// raise a flag, it cannot wake a waiting thread.
constexpr std::chrono::milliseconds kStopCheck{20};
constexpr std::size_t kProgressBarWidth = 30;
// Text-format widths: an address, "2026-12-16T05:33:12.345+00:00", a reading.
constexpr std::size_t kAddressWidth = 7;
constexpr std::size_t kSettingWidth = 13;  // "factory_reset"
constexpr std::size_t kValueWidth = 8;

// The settings commands: the data field "setting" names each.
const char* SettingName(TCliCommand aCommand) {
    switch (aCommand) {
    case ccZeroMode: return "zero_mode";
    case ccSetSpeed: return "speed";
    case ccSetFilter: return "filter";
    case ccSave: return "save";
    case ccFactoryReset: return "factory_reset";
    default: return "";
    }
}

const char* ZeroModeName(TSensorZeroMode aMode) { return aMode == szmRelative ? "relative" : "absolute"; }

// Now, as the read's time column writes it.
std::string TimeNowText() {
    using namespace std::chrono;
    const system_clock::time_point now = system_clock::now();
    const auto whole = floor<seconds>(now);
    const auto millis = static_cast<int>(duration_cast<milliseconds>(now - whole).count());
    std::tm local{};
    std::tm utc{};
    if (!BreakDownTime(system_clock::to_time_t(whole), local, utc)) return {};
    return IsoTimeText(local, millis, UtcOffsetMinutes(local, utc));
}

class TCliSession final : public TLineListener {
public:
    TCliSession(const TCliOptions& aOptions, const TCliEnvironment& aEnvironment)
        : fOptions(aOptions), fEnv(aEnvironment) {}

    int Run() { return fOptions.fCommand == ccPorts ? RunPorts() : RunOnLine(); }

    // --- TLineListener: on the engine's thread ------------------------------
    void CommandStarted(TLineCommandId, TLineCommandKind aKind) override;
    void CommandFailed(TLineCommandId, TLineCommandKind, const std::string& aMessage) override;
    void LineIdle() override;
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

    int RunPorts();
    int RunOnLine();
    int RunCommand(TLineEngine& aEngine, std::int32_t aDriverIndex);
    // read --output: the file opened, or why not told; before the port opens.
    bool OpenOutput();
    // read --mqtt: the publisher started, or why not told; before the port opens.
    bool StartMqtt();
    // The run's exit code once the publisher has finished (aCode without one).
    int FinishMqtt(int aCode);
    // The sensor at --address, asked through the chosen driver(s) as a range
    // search asks one address.
    std::optional<TFoundSensor> Locate(TLineEngine& aEngine, std::int32_t aDriverIndex);
    int RunRead(TLineEngine& aEngine, std::int32_t aDriverIndex);
    int RunSetting(TLineEngine& aEngine, std::int32_t aDriverIndex);
    // One settings operation on aSensor: its result, crInternalError when
    // the driver threw (CommandFailed tells what). aZeroMode gets what a
    // zero-mode read answered.
    TCommandResult Setting(TLineEngine& aEngine, const TFoundSensor& aSensor, TSensorSettingKind aKind,
                           std::uint32_t aValue, TSensorZeroMode* aZeroMode = nullptr);
    // Closes the port and opens it again at aBaudRate with the command's
    // timeout as the read timeout; false when it did not open.
    bool Reopen(TLineEngine& aEngine, std::uint32_t aBaudRate);
    // How the port is opened: --fast, and where sysfs is.
    TPortOptions PortOptions() const {
        TPortOptions options;
        options.fFastExchange = fOptions.fFast;
        options.fSysClassTtyDir = fEnv.fSysClassTtyDir;
        return options;
    }

    // Posts through aPost and waits until the line is idle again. A stop
    // request meanwhile cancels everything once (unless aCancellable is false).
    void Perform(TLineEngine& aEngine, const std::function<void(TLineEngine&)>& aPost, bool aCancellable = true);
    // Waits aMs; false, at once, on a stop request.
    bool Pause(std::uint32_t aMs);
    // With the port lost: waits for the line to reopen it (--reconnect);
    // false on a stop request.
    bool AwaitReopen();
    // True, and remembered, when a stop was asked for.
    bool CheckStop();
    // A broker that refuses the connection ends the run as a stop does.
    bool StopAsked() const {
        return (fEnv.fStopRequested && fEnv.fStopRequested()) || (fMqtt && fMqtt->Refused());
    }

    // Output; the callers hold fLock.
    void Log(const std::string& aLine);
    void Log(const TLogLines& aLines) {
        for (const std::string& line : aLines) Log(line);
    }
    void Note(const std::string& aText) { Log("tarvel-cli: " + aText); }
    void Data(const std::string& aText);
    void DrawBar();
    void ClearBar();
    // The writer of this command's rows, with its header written.
    void StartTable(std::vector<TColumn> aColumns);
    std::size_t DriverWidth() const;

    const TCliOptions& fOptions;
    const TCliEnvironment& fEnv;
    const TLineWords fWords;  // with a dot: what scripts read

    std::mutex fLock;  // guards everything below, and the output
    std::condition_variable fChanged;
    std::size_t fIdles = 0;
    bool fCancelled = false;
    bool fStopSeen = false;
    TPhase fPhase = phNone;
    std::vector<std::string> fDriverNames;
    std::optional<TRecordWriter> fWriter;
    TReadingRecorder fRecorder;  // read --output
    bool fOutputFailed = false;  // a row did not reach it
    TPortOpenResult fOpen;
    bool fLost = false;  // the port was lost and is not open again
    bool fLatencyTold = false;  // the adapter's latency timer was logged (once a run)
    TFoundSensors fFound;
    TCommandResult fChangeResult = crInternalError;
    bool fFailed = false;  // a reading failed, or a driver threw
    std::string fCycleTime;
    std::optional<TSensorSetting> fSetting;  // the last settings operation's report
    std::size_t fBarDone = 0;
    std::string fBarShown;  // the bar's text while it is on the terminal
    // Last: it reports through this session until it is gone.
    std::unique_ptr<TMqttPublisher> fMqtt;  // read --mqtt
};

// --- The run ------------------------------------------------------------------

int TCliSession::RunPorts() {
    const std::vector<TSerialPortInfo> ports = ListOpenableSerialPortInfos(fEnv.fPortDirs);
    // A value the port lacks is "not read": "-" in text, empty in CSV, null
    // in JSON.
    auto Value = [](const std::string& aText) -> TFieldValue {
        if (aText.empty()) return {};
        return aText;
    };
    std::vector<std::vector<TFieldValue>> rows;
    std::vector<TColumn> columns{{"port", 0}, {"description", 0}, {"manufacturer", 0}, {"serial", 0}, {"by_id", 0}};
    for (const TSerialPortInfo& port : ports) {
        const std::string texts[] = {port.fPort, port.fDescription, port.fManufacturer, port.fSerialNumber,
                                     port.fById};
        rows.emplace_back();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            rows.back().push_back(i == 0 ? TFieldValue{texts[i]} : Value(texts[i]));
            columns[i].fWidth = std::max(columns[i].fWidth, TextWidth(texts[i]));
        }
    }
    std::lock_guard<std::mutex> guard(fLock);
    StartTable(std::move(columns));
    for (const std::vector<TFieldValue>& row : rows) Data(fWriter->Row(row));
    return kExitDone;
}

int TCliSession::RunOnLine() {
    TLineEngine engine(*this);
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
        for (const std::string& name : fDriverNames) Log(fWords.DriverAdded(name));
        if (!libraryError.empty()) Log(libraryError);
        if (fDriverNames.empty()) Note("no driver library in " + fEnv.fDriverFolder);
    }

    if (fOptions.fCommand == ccRead && !fOptions.fOutput.empty() && !OpenOutput()) return kExitOutputFailed;
    if (fOptions.fCommand == ccRead && fOptions.fMqtt.fEnabled && !StartMqtt()) return kExitMqttFailed;

    engine.SetReopenLostPort(fOptions.fReconnect);
    Perform(engine, [this](TLineEngine& aEngine) {
        aEngine.OpenPort(fOptions.fPort, fOptions.fBaudRate, fOptions.fDelayMs, kOpenReadTimeoutMs, PortOptions());
    });
    if (!fOpen.fOpened) return FinishMqtt(kExitPortFailed);
    const int code = CheckStop() ? kExitStopped : RunCommand(engine, driverIndex);
    // A single step, and the last one: a stop now need not cancel it.
    Perform(engine, [](TLineEngine& aEngine) { aEngine.ClosePort(); }, false);
    return FinishMqtt(fStopSeen ? kExitStopped : code);
}

bool TCliSession::StartMqtt() {
    TMqttReport report{[this](const std::string& aLine) {
                           std::lock_guard<std::mutex> guard(fLock);
                           Log(aLine);
                       },
                       [this](const std::string& aText) {
                           std::lock_guard<std::mutex> guard(fLock);
                           Note(aText);
                       }};
    try {
        fMqtt = std::make_unique<TMqttPublisher>(fOptions.fMqtt, fOptions.fPort, std::move(report));
        return true;
    } catch (const TMqttSetupError& error) {
        std::lock_guard<std::mutex> guard(fLock);
        Note(error.what());
        return false;
    }
}

int TCliSession::FinishMqtt(int aCode) {
    if (!fMqtt) return aCode;
    const std::uint64_t lost = fMqtt->Finish();
    if (fMqtt->Refused()) return kExitMqttFailed;
    return aCode == kExitDone && lost > 0 ? kExitMqttUndelivered : aCode;
}

bool TCliSession::OpenOutput() {
    if (fRecorder.Open(fOptions.fOutput)) return true;
    std::lock_guard<std::mutex> guard(fLock);
    if (fRecorder.Failure() == rfOtherHeader) {
        std::string header = TRecordWriter(ofCsv, ReadingColumns()).Header();
        header.pop_back();
        Note(fOptions.fOutput + " holds another table: its first line is not \"" + header +
             "\"; choose another file");
    }
    else
        Note("cannot write to " + fOptions.fOutput + ": " + fRecorder.ErrorText());
    return false;
}

int TCliSession::RunCommand(TLineEngine& aEngine, std::int32_t aDriverIndex) {
    const std::uint32_t timeout = static_cast<std::uint32_t>(fOptions.fTimeoutMs);
    switch (fOptions.fCommand) {
    case ccScan:
    case ccFind: {
        {
            std::lock_guard<std::mutex> guard(fLock);
            StartTable({{"address", kAddressWidth}, {"driver", DriverWidth()}});
            fPhase = fOptions.fCommand == ccScan ? phScan : phFind;
        }
        if (fOptions.fCommand == ccScan) {
            Perform(aEngine, [&](TLineEngine& aLine) {
                aLine.StartSearch(aDriverIndex, fOptions.fFrom, fOptions.fTo, timeout);
            });
        } else {
            Perform(aEngine, [&](TLineEngine& aLine) { aLine.QuickSearch(aDriverIndex, timeout); });
        }
        std::lock_guard<std::mutex> guard(fLock);
        return fFound.empty() ? kExitSensorFailed : kExitDone;
    }
    case ccSetAddress: {
        {
            std::lock_guard<std::mutex> guard(fLock);
            StartTable({{"address", kAddressWidth},
                        {"new_address", 0},
                        {"driver", DriverWidth()},
                        {"result", 0}});
        }
        const std::optional<TFoundSensor> sensor = Locate(aEngine, aDriverIndex);
        if (!sensor) return kExitSensorFailed;
        if (CheckStop()) return kExitStopped;
        {
            std::lock_guard<std::mutex> guard(fLock);
            fPhase = phSetAddress;
        }
        Perform(aEngine, [&](TLineEngine& aLine) { aLine.SetAddress(*sensor, fOptions.fNewAddress); });
        std::lock_guard<std::mutex> guard(fLock);
        return fChangeResult == crOK ? kExitDone : kExitSensorFailed;
    }
    case ccRead: return RunRead(aEngine, aDriverIndex);
    case ccZeroMode:
    case ccSetSpeed:
    case ccSetFilter:
    case ccSave:
    case ccFactoryReset: return RunSetting(aEngine, aDriverIndex);
    case ccNone:
    case ccPorts: break;
    }
    return kExitUsage;
}

int TCliSession::RunRead(TLineEngine& aEngine, std::int32_t aDriverIndex) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        StartTable(ReadingColumns(DriverWidth()));
    }
    TFoundSensors sensors;
    if (fOptions.fAll) {
        if (CheckStop()) return kExitStopped;
        {
            std::lock_guard<std::mutex> guard(fLock);
            fPhase = phScanAll;
        }
        Perform(aEngine, [&](TLineEngine& aLine) {
            aLine.StartSearch(aDriverIndex, fOptions.fFrom, fOptions.fTo,
                              static_cast<std::uint32_t>(fOptions.fTimeoutMs));
        });
        std::lock_guard<std::mutex> guard(fLock);
        sensors = fFound;
        if (sensors.empty() && !fStopSeen) Note("no sensor found in " + std::to_string(fOptions.fFrom) + " ... " +
                                                std::to_string(fOptions.fTo));
    } else if (const std::optional<TFoundSensor> sensor = Locate(aEngine, aDriverIndex)) {
        sensors.push_back(*sensor);
    }
    if (sensors.empty()) return kExitSensorFailed;
    {
        std::lock_guard<std::mutex> guard(fLock);
        fPhase = phRead;
    }
    // With --all, a round reads each sensor once, in the order found.
    for (std::uint32_t round = 0; fOptions.fCount == 0 || round < fOptions.fCount; ++round) {
        if (round > 0 && !Pause(fOptions.fIntervalMs)) break;
        for (const TFoundSensor& sensor : sensors) {
            if (CheckStop()) break;
            {
                std::lock_guard<std::mutex> guard(fLock);
                if (fLost && !fOptions.fReconnect) return kExitPortFailed;
            }
            // A lost port: the rest waits for the device to come back.
            if (!AwaitReopen()) break;
            Perform(aEngine, [&](TLineEngine& aLine) { aLine.PollCycle(sensor); });
        }
        if (CheckStop()) break;
    }
    std::lock_guard<std::mutex> guard(fLock);
    if (fLost && !fOptions.fReconnect) return kExitPortFailed;
    return fFailed ? kExitSensorFailed : fOutputFailed ? kExitOutputFailed : kExitDone;
}

int TCliSession::RunSetting(TLineEngine& aEngine, std::int32_t aDriverIndex) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        StartTable({{"address", kAddressWidth},
                    {"driver", DriverWidth()},
                    {"setting", kSettingWidth},
                    {"value", kValueWidth},
                    {"result", 0}});
    }
    const std::optional<TFoundSensor> sensor = Locate(aEngine, aDriverIndex);
    if (!sensor) return kExitSensorFailed;
    if (CheckStop()) return kExitStopped;
    {
        std::lock_guard<std::mutex> guard(fLock);
        fPhase = phSetting;
    }
    TCommandResult result = crOK;
    TFieldValue value;
    bool portFailed = false;
    switch (fOptions.fCommand) {
    case ccZeroMode: {
        if (fOptions.fZeroMode != zmcRead) {
            const std::uint32_t mode = fOptions.fZeroMode == zmcRelative ? szmRelative : szmAbsolute;
            result = Setting(aEngine, *sensor, sskSetZeroMode, mode);
        }
        TSensorZeroMode mode = szmAbsolute;
        if (result == crOK && !CheckStop()) {
            result = Setting(aEngine, *sensor, sskGetZeroMode, 0, &mode);
            if (result == crOK) value = std::string(ZeroModeName(mode));
        }
        break;
    }
    case ccSetSpeed: {
        const std::uint32_t speed = fOptions.fNewBaudRate;
        value = std::int64_t(speed);
        result = Setting(aEngine, *sensor, sskSetBaudRate, speed);
        // It answers only at the new speed now: ask it there.
        if (result == crOK && !CheckStop()) {
            if (Reopen(aEngine, speed)) {
                result = Setting(aEngine, *sensor, sskCheck, 0);
            } else {
                portFailed = true;
                result = crSerialError;
            }
        }
        break;
    }
    case ccSetFilter:
        value = std::int64_t(fOptions.fFilter);
        result = Setting(aEngine, *sensor, sskSetFilter, fOptions.fFilter);
        break;
    case ccSave: result = Setting(aEngine, *sensor, sskSave, 0); break;
    case ccFactoryReset: result = Setting(aEngine, *sensor, sskFactoryReset, 0); break;
    default: return kExitUsage;
    }
    std::lock_guard<std::mutex> guard(fLock);
    // A stop that came before the last operation began leaves no row.
    if (fStopSeen && !fSetting) return kExitStopped;
    Data(fWriter->Row({std::int64_t(sensor->fAddress), sensor->fDeviceName, std::string(SettingName(fOptions.fCommand)),
                       value, std::string(ResultText(result))}));
    if (portFailed) return kExitPortFailed;
    if (fStopSeen) return kExitStopped;
    return result == crOK ? kExitDone : kExitSensorFailed;
}

TCommandResult TCliSession::Setting(TLineEngine& aEngine, const TFoundSensor& aSensor, TSensorSettingKind aKind,
                                    std::uint32_t aValue, TSensorZeroMode* aZeroMode) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fSetting.reset();
    }
    Perform(aEngine, [&](TLineEngine& aLine) { aLine.SensorSetting(aSensor, aKind, aValue); });
    std::lock_guard<std::mutex> guard(fLock);
    if (!fSetting) return crInternalError;  // the driver threw, or a stop cancelled it
    if (aZeroMode != nullptr) *aZeroMode = fSetting->fZeroMode;
    return fSetting->fResult;
}

bool TCliSession::Reopen(TLineEngine& aEngine, std::uint32_t aBaudRate) {
    Perform(aEngine, [&](TLineEngine& aLine) {
        aLine.ClosePort();
        aLine.OpenPort(fOptions.fPort, aBaudRate, fOptions.fDelayMs, fOptions.fTimeoutMs, PortOptions());
    });
    std::lock_guard<std::mutex> guard(fLock);
    return fOpen.fOpened;
}

std::optional<TFoundSensor> TCliSession::Locate(TLineEngine& aEngine, std::int32_t aDriverIndex) {
    if (CheckStop()) return std::nullopt;
    {
        std::lock_guard<std::mutex> guard(fLock);
        fPhase = phLocate;
    }
    Perform(aEngine, [&](TLineEngine& aLine) {
        aLine.StartSearch(aDriverIndex, fOptions.fAddress, fOptions.fAddress,
                          static_cast<std::uint32_t>(fOptions.fTimeoutMs));
    });
    std::lock_guard<std::mutex> guard(fLock);
    if (!fFound.empty()) return fFound.front();
    if (!fStopSeen) Note("no sensor answered at address " + std::to_string(fOptions.fAddress));
    return std::nullopt;
}

void TCliSession::Perform(TLineEngine& aEngine, const std::function<void(TLineEngine&)>& aPost,
                          bool aCancellable) {
    std::unique_lock<std::mutex> guard(fLock);
    const std::size_t before = fIdles;
    guard.unlock();
    aPost(aEngine);
    guard.lock();
    while (fIdles == before) {
        if (aCancellable && !fCancelled && StopAsked()) {
            fCancelled = true;
            fStopSeen = true;
            guard.unlock();
            aEngine.CancelAll();
            guard.lock();
            continue;
        }
        fChanged.wait_for(guard, kStopCheck);
    }
}

bool TCliSession::Pause(std::uint32_t aMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(aMs);
    std::unique_lock<std::mutex> guard(fLock);
    for (;;) {
        if (StopAsked()) {
            fStopSeen = true;
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return true;
        fChanged.wait_for(guard, std::min<std::chrono::steady_clock::duration>(deadline - now, kStopCheck));
    }
}

bool TCliSession::AwaitReopen() {
    std::unique_lock<std::mutex> guard(fLock);
    while (fLost) {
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
    return fStopSeen;
}

// --- Output ---------------------------------------------------------------------

void TCliSession::Log(const std::string& aLine) {
    const std::string bar = fBarShown;
    ClearBar();
    std::fputs((aLine + "\n").c_str(), fEnv.fErr);
    if (!bar.empty()) DrawBar();
}

void TCliSession::Data(const std::string& aText) {
    // Standard output may be the same terminal.
    const std::string bar = fBarShown;
    ClearBar();
    std::fputs(aText.c_str(), fEnv.fOut);
    // Each row goes out at once: a reader of a pipe sees it as it comes, and
    // a stop loses nothing.
    std::fflush(fEnv.fOut);
    if (!bar.empty()) DrawBar();
}

void TCliSession::DrawBar() {
    fBarShown = ProgressBarText(fBarDone, std::size_t(fOptions.fTo) - fOptions.fFrom + 1, kProgressBarWidth);
    std::fputs(("\r" + fBarShown).c_str(), fEnv.fErr);
    std::fflush(fEnv.fErr);
}

void TCliSession::ClearBar() {
    if (fBarShown.empty()) return;
    std::fputs(("\r" + std::string(TextWidth(fBarShown), ' ') + "\r").c_str(), fEnv.fErr);
    std::fflush(fEnv.fErr);
    fBarShown.clear();
}

void TCliSession::StartTable(std::vector<TColumn> aColumns) {
    fWriter.emplace(fOptions.fFormat, std::move(aColumns));
    const std::string header = fWriter->Header();
    if (!header.empty()) Data(header);
}

std::size_t TCliSession::DriverWidth() const {
    std::size_t width = 0;
    for (const std::string& name : fDriverNames) width = std::max(width, TextWidth(name));
    return width;
}

// --- Events -----------------------------------------------------------------------

void TCliSession::CommandStarted(TLineCommandId, TLineCommandKind aKind) {
    if (aKind != lckPollCycle) return;
    std::lock_guard<std::mutex> guard(fLock);
    fCycleTime = TimeNowText();
}

void TCliSession::CommandFailed(TLineCommandId, TLineCommandKind, const std::string& aMessage) {
    std::lock_guard<std::mutex> guard(fLock);
    fFailed = true;
    if (aMessage.empty())
        Note("a driver failed without saying why");
    else
        Log(aMessage);
}

void TCliSession::LineIdle() {
    {
        std::lock_guard<std::mutex> guard(fLock);
        ++fIdles;
    }
    fChanged.notify_all();
}

void TCliSession::PortOpenDone(const TPortOpenResult& aResult) {
    std::lock_guard<std::mutex> guard(fLock);
    fOpen = aResult;
    // tarvel-cli names the port as the transport does.
    const std::string& port = aResult.fPortName;
    const TPortOpenFacts facts = aResult.fOpened ? TPortOpenFacts{} : LookIntoPortOpenError(port, aResult.fError);
    // The adapter's latency timer is told once a run.
    const bool tellLatency =
        aResult.fOpened && !aResult.fReopened && TLineWords::SlowLatencyTimer(aResult) && !fLatencyTold;
    fLatencyTold = fLatencyTold || tellLatency;
    Log(fWords.PortOpenDone(aResult, port, facts, tellLatency));
    if (aResult.fReopened) {
        fLost = false;
        fChanged.notify_all();
    } else if (!aResult.fOpened) {
        Note(PortOpenFailureText(port, aResult.fBaudRate, aResult.fError, facts));
    }
}

void TCliSession::PortClosed(const TPortCloseResult& aResult) {
    if (!aResult.fWasOpen) return;
    std::lock_guard<std::mutex> guard(fLock);
    Log(fWords.PortClosed(aResult, aResult.fPortName));
}

void TCliSession::PortLost(const TPortLostReport& aReport) {
    std::lock_guard<std::mutex> guard(fLock);
    fLost = true;
    const TPortLoss& loss = aReport.fLoss;
    Log(fWords.PortLost(aReport, loss.fPortName));
    Note("lost the port " + loss.fPortName + (loss.fSystemText.empty() ? "" : ": " + loss.fSystemText));
    fChanged.notify_all();
}

void TCliSession::SearchStep(std::uint8_t aAddress) {
    std::lock_guard<std::mutex> guard(fLock);
    if ((fPhase != phScan && fPhase != phScanAll) || !fEnv.fProgressBar) return;
    fBarDone = std::size_t(aAddress) - fOptions.fFrom + 1;
    DrawBar();
}

void TCliSession::SearchFound(const TFoundSensor& aSensor) {
    std::lock_guard<std::mutex> guard(fLock);
    Log(fWords.SearchFound(aSensor));
    if (fPhase == phScan) Data(fWriter->Row({std::int64_t(aSensor.fAddress), aSensor.fDeviceName}));
}

void TCliSession::SearchFinished(const TFoundSensors& aSensors, bool aStopped) {
    std::lock_guard<std::mutex> guard(fLock);
    fFound = aSensors;
    if (fPhase != phScan && fPhase != phScanAll) return;
    ClearBar();
    // A stopped scan ends without the window's closing words, as the window
    // does when it is closed during a search.
    if (!aStopped) Log(lm::kSearchFinished);
}

void TCliSession::QuickSearchTried(const TQuickSearchTry& aTry) {
    std::lock_guard<std::mutex> guard(fLock);
    Log(fWords.QuickSearchTried(aTry));
}

void TCliSession::QuickSearchFinished(const TFoundSensors& aSensors) {
    std::lock_guard<std::mutex> guard(fLock);
    fFound = aSensors;
    for (const TFoundSensor& sensor : aSensors)
        Data(fWriter->Row({std::int64_t(sensor.fAddress), sensor.fDeviceName}));
}

void TCliSession::AddressChangeDone(const TAddressChange& aChange) {
    std::lock_guard<std::mutex> guard(fLock);
    const std::string& name = aChange.fSensor.fDeviceName;
    const int oldAddress = aChange.fSensor.fAddress;
    const int newAddress = aChange.fNewAddress;
    Log(fWords.AddressChangeDone(aChange));
    // The row's result: the first failure. No save result: the driver threw,
    // and CommandFailed tells what. A family without a save command stores
    // every setting at once.
    TCommandResult failure = aChange.fChanged;
    if (failure == crOK && !aChange.fSaved)
        failure = crInternalError;
    else if (failure == crOK && *aChange.fSaved != crNotImplemented)
        failure = *aChange.fSaved;
    fChangeResult = failure;
    Data(fWriter->Row({std::int64_t(oldAddress), std::int64_t(newAddress), name, std::string(ResultText(failure))}));
}

void TCliSession::PollCycleDone(const TPollReading& aReading) {
    std::lock_guard<std::mutex> guard(fLock);
    const bool arcSeconds = fOptions.fUnits == auArcSeconds;
    const std::vector<TFieldValue> values = ReadingValues(fCycleTime, aReading, arcSeconds);
    Log(fWords.PollCycleDone(aReading, arcSeconds));

    if (ReadingResult(aReading) != crOK) fFailed = true;
    // The file first: a row seen on standard output is on the disk.
    if (fRecorder.IsOpen() && !fRecorder.Write(fCycleTime, aReading, arcSeconds)) {
        // Reading goes on; the file may find room again.
        if (!fOutputFailed) Note("cannot write to " + fOptions.fOutput + ": " + fRecorder.ErrorText());
        fOutputFailed = true;
    }
    if (fMqtt) fMqtt->Publish(fCycleTime, aReading, arcSeconds);
    Data(fWriter->Row(values));
}

void TCliSession::SensorSettingDone(const TSensorSetting& aSetting) {
    std::lock_guard<std::mutex> guard(fLock);
    fSetting = aSetting;
    // A family that lacks the operation fails it as any other refusal does;
    // the check asks at the speed just given.
    Log(fWords.SensorSettingDone(aSetting, slkNoList, fOptions.fNewBaudRate));
}

}  // namespace

int RunCliCommand(const TCliOptions& aOptions, const TCliEnvironment& aEnvironment) {
    TCliSession session(aOptions, aEnvironment);
    return session.Run();
}
