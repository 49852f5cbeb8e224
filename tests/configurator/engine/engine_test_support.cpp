#include "engine_test_support.h"

#include <stdexcept>

std::string SensorText(const TFoundSensor& aSensor) { return std::to_string(aSensor.fAddress) + aSensor.fDeviceName; }

std::string SensorsText(const TFoundSensors& aSensors) {
    std::string text;
    for (const TFoundSensor& sensor : aSensors) text += (text.empty() ? "" : " ") + SensorText(sensor);
    return text;
}

namespace {

// aHead, then the sensors after a space when there are any.
std::string WithSensors(const std::string& aHead, const TFoundSensors& aSensors) {
    return aSensors.empty() ? aHead : aHead + " " + SensorsText(aSensors);
}

}  // namespace

std::string KindText(TLineCommandKind aKind) {
    switch (aKind) {
    case lckOpenPort: return "open";
    case lckClosePort: return "close";
    case lckSearch: return "search";
    case lckQuickSearch: return "quick";
    case lckSetAddress: return "address";
    case lckPollCycle: return "poll";
    case lckSensorSetting: return "setting";
    case lckReopenPort: return "reopen";
    case lckRestoreSensors: return "restore";
    }
    return "?";
}

// --- TJournal ------------------------------------------------------------------

void TJournal::Add(std::string aEntry) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fEntries.push_back(std::move(aEntry));
    }
    fChanged.notify_all();
}

TEntries TJournal::Entries() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fEntries;
}

std::size_t TJournal::Count(const std::string& aEntry) const {
    std::lock_guard<std::mutex> guard(fLock);
    std::size_t count = 0;
    for (const std::string& entry : fEntries) count += entry == aEntry ? 1 : 0;
    return count;
}

bool TJournal::Await(const std::string& aEntry, std::size_t aTimes) const {
    std::unique_lock<std::mutex> guard(fLock);
    return fChanged.wait_for(guard, kAwait, [&] {
        std::size_t count = 0;
        for (const std::string& entry : fEntries) count += entry == aEntry ? 1 : 0;
        return count >= aTimes;
    });
}

void TJournal::Clear() {
    std::lock_guard<std::mutex> guard(fLock);
    fEntries.clear();
}

// --- TRecordingListener -----------------------------------------------------------

void TRecordingListener::Write(const std::string& aEntry) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fThreads.push_back(std::this_thread::get_id());
    }
    fJournal.Add(aEntry);
    std::function<void(const std::string&)> onEntry;
    {
        // Taken under the lock: a test may set it while the line reports.
        std::lock_guard<std::mutex> guard(fLock);
        onEntry = fOnEntry;
    }
    if (onEntry) onEntry(aEntry);
}

void TRecordingListener::SetOnEntry(std::function<void(const std::string& aEntry)> aOnEntry) {
    std::lock_guard<std::mutex> guard(fLock);
    fOnEntry = std::move(aOnEntry);
}

void TRecordingListener::CommandStarted(TLineCommandId aId, TLineCommandKind aKind) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fStartedIds.push_back(aId);
    }
    Write("start " + KindText(aKind));
}

void TRecordingListener::CommandFailed(TLineCommandId, TLineCommandKind aKind, const std::string& aMessage) {
    Write("fail " + KindText(aKind) + ": " + aMessage);
}

void TRecordingListener::LineIdle() { Write("idle"); }

void TRecordingListener::CommandEnded(TLineCommandId aId, TLineCommandKind aKind, TLineCommandEnd aHow) {
    bool journal = false;
    {
        std::lock_guard<std::mutex> guard(fLock);
        fEndedIds.push_back(aId);
        journal = fJournalEnds;
    }
    if (journal) Write("end " + KindText(aKind) + (aHow == lceDropped ? " dropped" : aHow == lceRan ? " ran" : " ?"));
}

void TRecordingListener::JournalEnds() {
    std::lock_guard<std::mutex> guard(fLock);
    fJournalEnds = true;
}

void TRecordingListener::PortOpenDone(const TPortOpenResult& aResult) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fOpens.push_back(aResult);
    }
    Write(aResult.fOpened
              ? (aResult.fReopened ? "reopen " : "open ") + aResult.fPortName + " " + std::to_string(aResult.fBaudRate)
              : "open failed " + std::to_string(aResult.fError.fCause));
}

void TRecordingListener::PortClosed(const TPortCloseResult& aResult) {
    Write(aResult.fWasOpen ? "close " + aResult.fPortName : "close nothing");
}

void TRecordingListener::PortLost(const TPortLostReport& aReport) {
    Write("lost " + aReport.fLoss.fPortName + (aReport.fWillReopen ? " reopen " + aReport.fReopenName : ""));
}

void TRecordingListener::SearchStep(std::uint8_t aAddress) { Write("step " + std::to_string(aAddress)); }

void TRecordingListener::SearchFound(const TFoundSensor& aSensor) { Write("found " + SensorText(aSensor)); }

void TRecordingListener::SearchFinished(const TFoundSensors& aSensors, bool aStopped) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fFinishes.push_back(aSensors);
    }
    Write(WithSensors("finish", aSensors) + (aStopped ? " stopped" : ""));
}

void TRecordingListener::QuickSearchTried(const TQuickSearchTry& aTry) {
    Write("try " + aTry.fDeviceName + " " + std::to_string(aTry.fResult) + " " + std::to_string(aTry.fAddress));
}

void TRecordingListener::QuickSearchFinished(const TFoundSensors& aSensors) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fFinishes.push_back(aSensors);
    }
    Write(WithSensors("quick", aSensors));
}

void TRecordingListener::AddressChangeDone(const TAddressChange& aChange) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fChanges.push_back(aChange);
    }
    Write("address " + SensorText(aChange.fSensor) + "->" + std::to_string(aChange.fNewAddress) + " " +
          std::to_string(aChange.fChanged) + " " +
          WithSensors(aChange.fSaved ? std::to_string(*aChange.fSaved) : std::string("-"), aChange.fSensors));
}

void TRecordingListener::PollCycleDone(const TPollReading& aReading) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fReadings.push_back(aReading);
    }
    Write("poll " + SensorText(aReading.fSensor) + " " + std::to_string(aReading.fResultX) + " " +
          std::to_string(aReading.fResultY) + " " +
          (aReading.fResultT ? std::to_string(*aReading.fResultT) : std::string("-")));
}

void TRecordingListener::SensorSettingDone(const TSensorSetting& aSetting) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fSettings.push_back(aSetting);
    }
    Write("setting " + SensorText(aSetting.fSensor) + " " + std::to_string(aSetting.fKind) + " " +
          std::to_string(aSetting.fValue) + " " + std::to_string(aSetting.fResult));
}

std::vector<TSensorSetting> TRecordingListener::Settings() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fSettings;
}

std::vector<std::thread::id> TRecordingListener::Threads() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fThreads;
}

std::vector<TPortOpenResult> TRecordingListener::Opens() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fOpens;
}

std::vector<TFoundSensors> TRecordingListener::Finishes() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fFinishes;
}

std::vector<TAddressChange> TRecordingListener::Changes() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fChanges;
}

std::vector<TPollReading> TRecordingListener::Readings() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fReadings;
}

std::vector<TLineCommandId> TRecordingListener::StartedIds() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fStartedIds;
}

std::vector<TLineCommandId> TRecordingListener::EndedIds() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fEndedIds;
}

// --- TGate ------------------------------------------------------------------------

void TGate::Open() {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fOpen = true;
    }
    fChanged.notify_all();
}

void TGate::Pass() {
    std::unique_lock<std::mutex> guard(fLock);
    fHeld = true;
    fChanged.notify_all();
    fChanged.wait(guard, [this] { return fOpen; });
}

bool TGate::AwaitHeld() const {
    std::unique_lock<std::mutex> guard(fLock);
    return fChanged.wait_for(guard, kAwait, [this] { return fHeld; });
}

// --- TFakeDevice -------------------------------------------------------------------

TFakeDevice::TFakeDevice(const std::string& aName, TJournal& aJournal, std::set<int> aAnswersAt)
    : fJournal(aJournal), fAnswersAt(std::move(aAnswersAt)) {
    fDeviceName = aName;
}

void TFakeDevice::Called(const std::string& aEntry) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fThreads.push_back(std::this_thread::get_id());
    }
    fJournal.Add(aEntry);
    if (OnCall) OnCall(aEntry);
    if (fThrowIn.count(aEntry) != 0) {
        if (fThrowNonStd) throw 42;
        throw std::runtime_error("driver fault");
    }
}

TCommandResult TFakeDevice::GetSensorAddress(std::uint8_t aAddress, std::uint8_t& aCurrentAddress) {
    std::string entry = std::to_string(aAddress) + fDeviceName;
    TCommandResult result = crNoAnswer;
    if (fExchange) {
        TCustomDeviceCommand command;  // no request; a one-byte answer
        result = Execute(command);
        entry += ":" + std::to_string(result);
    }
    Called(entry);
    if (aAddress == 0 && fAnswerAtZero >= 0) {
        aCurrentAddress = static_cast<std::uint8_t>(fAnswerAtZero);
        return crOK;
    }
    if (fAnswersAt.count(aAddress) == 0) return fExchange ? result : crNoAnswer;
    aCurrentAddress = aAddress;
    return crOK;
}

TCommandResult TFakeDevice::SetSensorAddress(std::uint8_t aAddress, std::uint8_t aNewAddress) {
    Called("set " + std::to_string(aAddress) + "->" + std::to_string(aNewAddress) + fDeviceName);
    return fSetResult;
}

TCommandResult TFakeDevice::SaveSensorSettings(std::uint8_t aAddress) {
    Called("save " + std::to_string(aAddress) + fDeviceName);
    return fSaveResult;
}

TCommandResult TFakeDevice::GetSensorAngleX(std::uint8_t aAddress, double& aAngleX) {
    Called("x" + std::to_string(aAddress) + fDeviceName);
    aAngleX = fAngleX;
    return crOK;
}

TCommandResult TFakeDevice::GetSensorAngleY(std::uint8_t aAddress, double& aAngleY) {
    Called("y" + std::to_string(aAddress) + fDeviceName);
    aAngleY = fAngleY;
    return crOK;
}

TCommandResult TFakeDevice::GetSensorTemperature(std::uint8_t aAddress, double& aTempX, double& aTempY) {
    Called("t" + std::to_string(aAddress) + fDeviceName);
    aTempX = 21.5;
    aTempY = 22.75;
    return crOK;
}

std::vector<std::thread::id> TFakeDevice::Threads() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fThreads;
}
