// The line engine's queue and thread, and the sensors' commands; the port's
// commands are in line_engine_port.cpp.
#include "line_engine.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <stdexcept>

#include "driver_discovery.h"
#include "inclinometer_drivers.h"
#include "inclinometer_items.h"
#include "line_engine_command.h"

namespace {

TFoundSensor SensorOf(const TInclinometerItem& aItem) {
    return {aItem.Address(), aItem.DriverObject(), aItem.DriverObject()->DeviceName()};
}

}  // namespace

void TLineListener::CommandStarted(TLineCommandId, TLineCommandKind) {}
void TLineListener::PortLost(const TPortLostReport&) {}
void TLineListener::CommandFailed(TLineCommandId, TLineCommandKind, const std::string&) {}
void TLineListener::LineIdle() {}
void TLineListener::CommandEnded(TLineCommandId, TLineCommandKind, TLineCommandEnd) {}
void TLineListener::PortOpenDone(const TPortOpenResult&) {}
void TLineListener::PortClosed(const TPortCloseResult&) {}
void TLineListener::SearchStep(std::uint8_t) {}
void TLineListener::SearchFound(const TFoundSensor&) {}
void TLineListener::SearchFinished(const TFoundSensors&, bool) {}
void TLineListener::QuickSearchTried(const TQuickSearchTry&) {}
void TLineListener::QuickSearchFinished(const TFoundSensors&) {}
void TLineListener::AddressChangeDone(const TAddressChange&) {}
void TLineListener::PollCycleDone(const TPollReading&) {}
void TLineListener::SensorSettingDone(const TSensorSetting&) {}

TLineEngine::TLineEngine(TLineListener& aListener)
    : fListener(aListener),
      fTransport(std::make_unique<TComPortDeviceTransport>()),
      fDrivers(std::make_unique<TInclinometerDrivers>()),
      fItems(std::make_unique<TInclinometerItems>()) {
    fThread = std::thread([this] { ThreadBody(); });
}

TLineEngine::~TLineEngine() {
    {
        // As CancelAll, and in the same breath: whatever is posted from now
        // on is dropped unseen.
        std::lock_guard<std::mutex> guard(fLock);
        fQueue.clear();
        fDropped.clear();
        fStopBefore = fNextId;
        fCancelBefore = fNextId;
        fQuit = true;
    }
    fWake.notify_all();
    fThread.join();
    // The found sensors point at the drivers' device objects, which hold
    // the transport.
    fItems.reset();
    fDrivers.reset();
    fTransport.reset();
}

// --- Start-up ---------------------------------------------------------------

void TLineEngine::RequireNoCommand(const char* aWhat) const {
    std::lock_guard<std::mutex> guard(fLock);
    if (fRunning || !fQueue.empty())
        throw std::logic_error(std::string(aWhat) + " while a command is queued or under way");
}

std::vector<std::string> TLineEngine::LoadDrivers(const std::string& aFolder,
                                                  const std::function<void(const std::string&)>& aOnAdded) {
    RequireNoCommand("LoadDrivers");
    fItems->Clear();
    fDrivers->Clear();
    {
        std::lock_guard<std::mutex> guard(fLock);
        fDriverNames.clear();
        fDriverFiles.clear();
    }
    DiscoverDrivers(*fDrivers, aFolder, fTransport.get(), [&](TInclinometerDriver& aDriver) {
        const std::string name = aDriver.DriverObject()->DeviceName();
        {
            std::lock_guard<std::mutex> guard(fLock);
            fDriverNames.push_back(name);
            fDriverFiles.push_back(aDriver.FileName());
        }
        if (aOnAdded) aOnAdded(name);
    });
    return DriverNames();
}

void TLineEngine::AddDriverObject(TCustomInclinometerDevice& aDevice) {
    RequireNoCommand("AddDriverObject");
    fDrivers->Add(new TInclinometerDriver(kInvalidLibHandle, &aDevice, fTransport.get()));
    std::lock_guard<std::mutex> guard(fLock);
    fDriverNames.push_back(aDevice.DeviceName());
    fDriverFiles.emplace_back();
}

TFoundSensor TLineEngine::AddFoundSensor(std::int32_t aDriverIndex, std::uint8_t aAddress) {
    RequireNoCommand("AddFoundSensor");
    const TInclinometerDriver* driver = aDriverIndex >= 0 ? DriverAt(aDriverIndex) : nullptr;
    if (driver == nullptr) throw std::out_of_range("AddFoundSensor: no driver " + std::to_string(aDriverIndex));
    auto* item = new TInclinometerItem(aAddress, driver);
    fItems->Add(item);
    return SensorOf(*item);
}

TFoundSensors TLineEngine::FoundSensors() const {
    RequireNoCommand("FoundSensors");
    return Snapshot();
}

std::vector<std::string> TLineEngine::DriverNames() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fDriverNames;
}

std::vector<std::string> TLineEngine::DriverFiles() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fDriverFiles;
}

// --- Posting ----------------------------------------------------------------

TLineCommandId TLineEngine::Post(TCommand aCommand) {
    auto command = std::make_unique<TCommand>(std::move(aCommand));
    TLineCommandId id;
    {
        std::lock_guard<std::mutex> guard(fLock);
        id = fNextId++;
        command->fId = id;
        fQueue.push_back(std::move(command));
        fIdleOwed = true;
    }
    fWake.notify_all();
    return id;
}

TLineCommandId TLineEngine::StartSearch(std::int32_t aDriverIndex, std::uint8_t aFrom, std::uint8_t aTill,
                                        std::uint32_t aReadTimeoutMs) {
    return Post({.fKind = lckSearch,
                 .fDriverIndex = aDriverIndex,
                 .fFrom = aFrom,
                 .fTill = aTill,
                 .fReadTimeoutMs = aReadTimeoutMs});
}

TLineCommandId TLineEngine::QuickSearch(std::int32_t aDriverIndex, std::uint32_t aReadTimeoutMs) {
    return Post({.fKind = lckQuickSearch, .fDriverIndex = aDriverIndex, .fReadTimeoutMs = aReadTimeoutMs});
}

TLineCommandId TLineEngine::SetAddress(const TFoundSensor& aSensor, std::uint8_t aNewAddress) {
    return Post({.fKind = lckSetAddress, .fSensor = aSensor, .fNewAddress = aNewAddress});
}

TLineCommandId TLineEngine::SensorSetting(const TFoundSensor& aSensor, TSensorSettingKind aKind, std::uint32_t aValue) {
    return Post({.fKind = lckSensorSetting, .fSensor = aSensor, .fSettingKind = aKind, .fSettingValue = aValue});
}

TLineCommandId TLineEngine::RestoreSensors(const TFoundSensors& aSensors) {
    return Post({.fKind = lckRestoreSensors, .fSensors = aSensors});
}

TLineCommandId TLineEngine::PollCycle(const TFoundSensor& aSensor) {
    return Post({.fKind = lckPollCycle, .fSensor = aSensor});
}

void TLineEngine::StopSearch() {
    std::lock_guard<std::mutex> guard(fLock);
    fStopBefore = fNextId;
}

void TLineEngine::CancelAll() {
    {
        std::lock_guard<std::mutex> guard(fLock);
        // Their ends are told on the engine's thread, after the end of the
        // command under way, which was posted before them.
        std::move(fQueue.begin(), fQueue.end(), std::back_inserter(fDropped));
        fQueue.clear();
        fStopBefore = fNextId;
        fCancelBefore = fNextId;
    }
    // Wakes a pause of the command under way.
    fWake.notify_all();
}

// --- The engine's thread -----------------------------------------------------

void TLineEngine::ThreadBody() {
    for (;;) {
        std::unique_ptr<TCommand> command;
        std::deque<std::unique_ptr<TCommand>> dropped;
        bool reopen = false;
        {
            std::unique_lock<std::mutex> guard(fLock);
            const auto due = [this] { return fQuit || !fQueue.empty() || !fDropped.empty() || fIdleOwed; };
            // A lost port waiting to be reopened wakes the thread when its
            // next try is due.
            if (fNextReopen)
                fWake.wait_until(guard, *fNextReopen, due);
            else
                fWake.wait(guard, due);
            if (fQuit) return;
            if (!fDropped.empty()) {
                // Posted before anything still queued: their ends come first.
                dropped.swap(fDropped);
            } else if (!fQueue.empty()) {
                command = std::move(fQueue.front());
                fQueue.pop_front();
                fRunning = true;
            } else if (fIdleOwed) {
                fIdleOwed = false;
            } else if (fNextReopen && std::chrono::steady_clock::now() >= *fNextReopen) {
                reopen = true;
            } else {
                continue;
            }
        }
        if (!dropped.empty()) {
            for (const std::unique_ptr<TCommand>& each : dropped) ReportEnd(*each, lceDropped);
            continue;
        }
        if (command) {
            RunToEnd(*command, false);
            std::lock_guard<std::mutex> guard(fLock);
            fRunning = false;
            continue;
        }
        if (reopen) {
            TryReopen();
            continue;
        }
        try {
            fListener.LineIdle();
        } catch (...) {
            // Nothing is left to tell, and the thread must go on.
        }
    }
}

void TLineEngine::RunToEnd(const TCommand& aCommand, bool aServedBySearch) {
    Run(aCommand);
    if (!aServedBySearch) ReportPortLoss();
    ReportEnd(aCommand, lceRan);
}

void TLineEngine::Run(const TCommand& aCommand) {
    try {
        fListener.CommandStarted(aCommand.fId, aCommand.fKind);
        switch (aCommand.fKind) {
        case lckOpenPort: RunOpenPort(aCommand); break;
        case lckClosePort: RunClosePort(); break;
        case lckSearch: RunSearch(aCommand); break;
        case lckQuickSearch: RunQuickSearch(aCommand); break;
        case lckSetAddress: RunSetAddress(aCommand); break;
        case lckPollCycle: RunPollCycle(aCommand); break;
        case lckSensorSetting: RunSensorSetting(aCommand); break;
        case lckReopenPort: RunReopenPort(aCommand); break;
        case lckRestoreSensors: RunRestoreSensors(aCommand); break;
        }
    } catch (...) {
        ReportFailure(aCommand, std::current_exception());
    }
}

void TLineEngine::ReportFailure(const TCommand& aCommand, std::exception_ptr aError) {
    std::string message;
    try {
        std::rethrow_exception(aError);
    } catch (const std::exception& error) {
        // Copied now: the text may live in a driver library's memory.
        message = error.what();
    } catch (...) {
    }
    try {
        fListener.CommandFailed(aCommand.fId, aCommand.fKind, message);
    } catch (...) {
        // Nothing is left to tell, and the thread must go on.
    }
}

void TLineEngine::ReportEnd(const TCommand& aCommand, TLineCommandEnd aHow) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        if (fQuit) return;
    }
    try {
        fListener.CommandEnded(aCommand.fId, aCommand.fKind, aHow);
    } catch (...) {
        // Nothing is left to tell, and the thread must go on.
    }
}

bool TLineEngine::SearchStopped(TLineCommandId aId) const { return aId < fStopBefore; }

bool TLineEngine::Cancelled(TLineCommandId aId) const { return aId < fCancelBefore; }

bool TLineEngine::Pause(TLineCommandId aId, std::int32_t aMs) {
    std::unique_lock<std::mutex> guard(fLock);
    return !fWake.wait_for(guard, std::chrono::milliseconds(aMs), [this, aId] { return Cancelled(aId); });
}

TInclinometerDriver* TLineEngine::DriverAt(std::int32_t aDriverIndex) const {
    TInclinometerDriver* driver = fDrivers->GetFirst();
    for (std::int32_t step = 0; step < aDriverIndex && driver != nullptr; ++step) driver = driver->GetNext();
    return driver;
}

TFoundSensors TLineEngine::Snapshot() const {
    TFoundSensors sensors;
    for (const TInclinometerItem* item = fItems->GetFirst(); item != nullptr; item = item->GetNext())
        sensors.push_back(SensorOf(*item));
    return sensors;
}

// --- Commands -----------------------------------------------------------------

void TLineEngine::ServeCloseIfNext() {
    for (;;) {
        std::unique_ptr<TCommand> close;
        {
            std::lock_guard<std::mutex> guard(fLock);
            if (fQueue.empty() || fQueue.front()->fKind != lckClosePort) return;
            close = std::move(fQueue.front());
            fQueue.pop_front();
        }
        RunToEnd(*close, true);
    }
}

void TLineEngine::RunSearch(const TCommand& aCommand) {
    // It stays in force for every later exchange, polling included.
    fTransport->SetReadTimeout(aCommand.fReadTimeoutMs);
    if (fLastOpening) fLastOpening->fReadTimeoutMs = static_cast<std::int32_t>(aCommand.fReadTimeoutMs);
    fItems->Clear();
    // Silent addresses are the rule here: a wait after each would double
    // the search. The reported address guards against late answers instead.
    fTransport->SetLateAnswerWait(false);
    bool stopped = false;
    try {
        // An unsigned loop variable wider than the address: 255 must not wrap.
        for (unsigned address = aCommand.fFrom; address <= aCommand.fTill; ++address) {
            fListener.SearchStep(static_cast<std::uint8_t>(address));
            // A lost port ends the search as a stop does.
            if (SearchStopped(aCommand.fId) || fTransport->PortLossPending()) {
                stopped = true;
                break;
            }
            if (const TInclinometerItem* found = ProbeAddress(aCommand, static_cast<std::uint8_t>(address)))
                fListener.SearchFound(SensorOf(*found));
        }
    } catch (...) {
        // The search ends with what it found so far, and says so last.
        ReportFailure(aCommand, std::current_exception());
    }
    fTransport->SetLateAnswerWait(true);
    fListener.SearchFinished(Snapshot(), stopped);
}

TInclinometerItem* TLineEngine::ProbeAddress(const TCommand& aCommand, std::uint8_t aAddress) {
    for (TInclinometerDriver* driver = DriverAt(aCommand.fDriverIndex); driver != nullptr; driver = driver->GetNext()) {
        // No exchange starts while a close waits, and a close that came
        // during one is served before anything of it is reported.
        ServeCloseIfNext();
        // The probed address is the sensor's; the one it reports is not used,
        // but on a fast line it tells a late answer of the address before.
        std::uint8_t reportedAddress = 0;
        TCommandResult result = driver->DriverObject()->GetSensorAddress(aAddress, reportedAddress);
        ServeCloseIfNext();
        if (result == crOK && fTransport->FastExchange() && reportedAddress != aAddress) {
            // The answer to this probe came behind the late one, and went
            // with the input discarded before the next request: ask again.
            result = driver->DriverObject()->GetSensorAddress(aAddress, reportedAddress);
            ServeCloseIfNext();
            if (reportedAddress != aAddress) result = crIncorrectAnswer;
        }
        if (result == crOK) {
            auto item = std::make_unique<TInclinometerItem>(aAddress, driver);
            fItems->Add(item.get());
            return item.release();
        }
        if (aCommand.fDriverIndex >= 0) break;
    }
    return nullptr;
}

void TLineEngine::RunQuickSearch(const TCommand& aCommand) {
    fTransport->SetReadTimeout(aCommand.fReadTimeoutMs);
    if (fLastOpening) fLastOpening->fReadTimeoutMs = static_cast<std::int32_t>(aCommand.fReadTimeoutMs);
    fItems->Clear();
    try {
        // Every sensor answers at address 0 with its own address: with one
        // sensor on the line, the first driver that gets an answer found it.
        for (TInclinometerDriver* driver = DriverAt(aCommand.fDriverIndex);
             driver != nullptr && !Cancelled(aCommand.fId) && !fTransport->PortLossPending();
             driver = driver->GetNext()) {
            TQuickSearchTry attempt;
            attempt.fDeviceName = driver->DriverObject()->DeviceName();
            attempt.fResult = driver->DriverObject()->GetSensorAddress(0, attempt.fAddress);
            if (attempt.fResult == crOK) {
                fItems->Add(new TInclinometerItem(attempt.fAddress, driver));
                fListener.QuickSearchTried(attempt);
                break;
            }
            attempt.fAddress = 0;
            fListener.QuickSearchTried(attempt);
            if (aCommand.fDriverIndex >= 0) break;
        }
    } catch (...) {
        ReportFailure(aCommand, std::current_exception());
    }
    fListener.QuickSearchFinished(Snapshot());
}

void TLineEngine::RunSetAddress(const TCommand& aCommand) {
    TAddressChange change;
    change.fSensor = aCommand.fSensor;
    change.fNewAddress = aCommand.fNewAddress;
    TInclinometerItem* item = fItems->FindByAdrAndDriverObject(aCommand.fSensor.fAddress, aCommand.fSensor.fDevice);
    if (item == nullptr) {
        change.fSensors = Snapshot();
        fListener.AddressChangeDone(change);
        return;
    }
    TCustomInclinometerDevice* device = item->DriverObject();
    change.fSensor = SensorOf(*item);
    // A throw here ends the command before anything is reported.
    change.fChanged = device->SetSensorAddress(item->Address(), aCommand.fNewAddress);
    std::exception_ptr saveError;
    if (change.fChanged == crOK) {
        // The sensor answers at its new address from now on, saved or not.
        item->SetAddress(aCommand.fNewAddress);
        try {
            change.fSaved = device->SaveSensorSettings(aCommand.fNewAddress);
        } catch (...) {
            saveError = std::current_exception();
        }
    }
    change.fSensors = Snapshot();
    fListener.AddressChangeDone(change);
    if (saveError) std::rethrow_exception(saveError);
}

void TLineEngine::RunPollCycle(const TCommand& aCommand) {
    TPollReading reading;
    reading.fSensor = aCommand.fSensor;
    const TInclinometerItem* item =
        fItems->FindByAdrAndDriverObject(aCommand.fSensor.fAddress, aCommand.fSensor.fDevice);
    if (item == nullptr) {
        reading.fStartedAt = std::chrono::system_clock::now();
        reading.fResultT = crInternalError;
        fListener.PollCycleDone(reading);
        return;
    }
    TCustomInclinometerDevice* device = item->DriverObject();
    const std::uint8_t address = item->Address();
    reading.fSensor = SensorOf(*item);
    // One cycle is one unbroken conversation with the sensor; the fast
    // exchange keeps its guard between requests itself. A lost port ends it
    // at once, unreported: PortLost tells what happened.
    const std::int32_t pauseMs = fTransport->FastExchange() ? 0 : kPollPauseMs;
    reading.fStartedAt = std::chrono::system_clock::now();
    reading.fResultX = device->GetSensorAngleX(address, reading.fAngleX);
    if (fTransport->PortLossPending() || !Pause(aCommand.fId, pauseMs)) return;
    reading.fResultY = device->GetSensorAngleY(address, reading.fAngleY);
    if (fTransport->PortLossPending() || !Pause(aCommand.fId, pauseMs)) return;
    std::exception_ptr temperatureError;
    try {
        reading.fResultT = device->GetSensorTemperature(address, reading.fTemp1, reading.fTemp2);
    } catch (...) {
        temperatureError = std::current_exception();
    }
    if (fTransport->PortLossPending()) return;
    fListener.PollCycleDone(reading);
    if (temperatureError) std::rethrow_exception(temperatureError);
}

void TLineEngine::RunRestoreSensors(const TCommand& aCommand) {
    fItems->Clear();
    for (const TFoundSensor& sensor : aCommand.fSensors) {
        for (const TInclinometerDriver* driver = fDrivers->GetFirst(); driver != nullptr; driver = driver->GetNext()) {
            if (driver->DriverObject() != sensor.fDevice) continue;
            fItems->Add(new TInclinometerItem(sensor.fAddress, driver));
            break;
        }
    }
}

void TLineEngine::RunSensorSetting(const TCommand& aCommand) {
    TSensorSetting setting;
    setting.fSensor = aCommand.fSensor;
    setting.fKind = aCommand.fSettingKind;
    setting.fValue = aCommand.fSettingValue;
    const TInclinometerItem* item =
        fItems->FindByAdrAndDriverObject(aCommand.fSensor.fAddress, aCommand.fSensor.fDevice);
    if (item == nullptr) {
        fListener.SensorSettingDone(setting);
        return;
    }
    TCustomInclinometerDevice* device = item->DriverObject();
    const std::uint8_t address = item->Address();
    switch (setting.fKind) {
    case sskGetZeroMode: setting.fResult = device->GetSensorZeroMode(address, setting.fZeroMode); break;
    case sskSetZeroMode:
        // Only the two modes cross to the driver; anything else is refused here.
        setting.fResult = setting.fValue <= szmRelative
                              ? device->SetSensorZeroMode(address, static_cast<TSensorZeroMode>(setting.fValue))
                              : crWrongParameter;
        break;
    case sskSetBaudRate: setting.fResult = device->SetSensorBaudRate(address, setting.fValue); break;
    case sskSetFilter:
        setting.fResult = setting.fValue <= 0xFF
                              ? device->SetSensorFilterConstant(address, static_cast<std::uint8_t>(setting.fValue))
                              : crWrongParameter;
        break;
    case sskSave: setting.fResult = device->SaveSensorSettings(address); break;
    case sskFactoryReset: setting.fResult = device->RestoreSensorFactorySettings(address); break;
    case sskCheck: {
        std::uint8_t reported = 0;
        setting.fResult = device->GetSensorAddress(address, reported);
        break;
    }
    default: setting.fResult = crWrongParameter; break;
    }
    fListener.SensorSettingDone(setting);
}
