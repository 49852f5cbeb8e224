// What the engine tests share: one ordered journal written by the listener
// and by fake device objects, a listener that records every event into it,
// and fake device objects whose calls can be held, answered or made to throw.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "line_engine.h"

using TEntries = std::vector<std::string>;

// Generous: the machine running the tests may be busy.
inline constexpr std::chrono::milliseconds kAwait{60000};

// "4A": a sensor as the journal writes it, address then device name.
std::string SensorText(const TFoundSensor& aSensor);
// The sensors separated by spaces.
std::string SensorsText(const TFoundSensors& aSensors);
// "open", "close", "search", "quick", "address", "poll", "setting", "reopen".
std::string KindText(TLineCommandKind aKind);

// Entries in the order they were written, from any thread.
class TJournal {
public:
    void Add(std::string aEntry);
    TEntries Entries() const;
    std::size_t Count(const std::string& aEntry) const;
    // Waits until aEntry has been written at least aTimes times.
    bool Await(const std::string& aEntry, std::size_t aTimes = 1) const;
    void Clear();

private:
    mutable std::mutex fLock;
    mutable std::condition_variable fChanged;
    TEntries fEntries;
};

// Writes every event into the journal:
//   "start <kind>", "fail <kind>: <message>", "idle",
//   "open <name> <baud>" or "open failed <cause>" ("reopen <name> <baud>"
//   when the engine reopened a lost port by itself), "close <name>" or
//   "close nothing", "lost <name>" (+ " reopen <name>"), "step <address>", "found <sensor>",
//   "finish <sensors>" (+ " stopped"), "try <device> <result> <address>",
//   "quick <sensors>",
//   "address <old>-><new> <changed> <saved or -> <sensors>",
//   "poll <sensor> <rx> <ry> <rt or ->",
//   "setting <sensor> <kind> <value> <result>",
//   and, once JournalEnds is called, "end <kind> ran" or "end <kind> dropped"
//   (off by default, so that the journals of the other tests stay as they are),
// and keeps the structured events and the thread of every call.
class TRecordingListener : public TLineListener {
public:
    explicit TRecordingListener(TJournal& aJournal) : fJournal(aJournal) {}

    void CommandStarted(TLineCommandId aId, TLineCommandKind aKind) override;
    void CommandFailed(TLineCommandId aId, TLineCommandKind aKind, const std::string& aMessage) override;
    void LineIdle() override;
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

    // aOnEntry runs on the engine's thread right after each entry is written.
    void SetOnEntry(std::function<void(const std::string& aEntry)> aOnEntry);
    // Writes CommandEnded into the journal from now on.
    void JournalEnds();

    std::vector<std::thread::id> Threads() const;
    std::vector<TPortOpenResult> Opens() const;
    std::vector<TFoundSensors> Finishes() const;  // range and quick searches
    std::vector<TAddressChange> Changes() const;
    std::vector<TPollReading> Readings() const;
    std::vector<TSensorSetting> Settings() const;
    std::vector<TLineCommandId> StartedIds() const;
    std::vector<TLineCommandId> EndedIds() const;

private:
    void Write(const std::string& aEntry);
    std::function<void(const std::string& aEntry)> fOnEntry;  // guarded by fLock

    TJournal& fJournal;
    mutable std::mutex fLock;
    std::vector<std::thread::id> fThreads;
    std::vector<TPortOpenResult> fOpens;
    std::vector<TFoundSensors> fFinishes;
    std::vector<TAddressChange> fChanges;
    std::vector<TPollReading> fReadings;
    std::vector<TSensorSetting> fSettings;
    std::vector<TLineCommandId> fStartedIds;
    std::vector<TLineCommandId> fEndedIds;
    bool fJournalEnds = false;
};

// Holds a caller until opened; opening twice is harmless.
class TGate {
public:
    void Open();
    void Pass();
    // Waits until a caller is held in Pass.
    bool AwaitHeld() const;

private:
    mutable std::mutex fLock;
    mutable std::condition_variable fChanged;
    bool fOpen = false;
    bool fHeld = false;
};

// A device object in the program itself. Each call writes its entry first:
//   GetSensorAddress  "<address><name>" (with fExchange, after the exchange,
//                     "<address><name>:<its result>")
//   SetSensorAddress  "set <address>-><new><name>"
//   SaveSensorSettings "save <address><name>"
//   angles, temperature "x<address><name>", "y...", "t..."
// then runs OnCall with that entry (on the engine's thread, inside the
// call), then throws when the entry is in fThrowIn.
class TFakeDevice : public TCustomInclinometerDevice {
public:
    TFakeDevice(const std::string& aName, TJournal& aJournal, std::set<int> aAnswersAt = {});

    TCommandResult GetSensorAddress(std::uint8_t aAddress, std::uint8_t& aCurrentAddress) override;
    TCommandResult SetSensorAddress(std::uint8_t aAddress, std::uint8_t aNewAddress) override;
    TCommandResult SaveSensorSettings(std::uint8_t aAddress) override;
    TCommandResult GetSensorAngleX(std::uint8_t aAddress, double& aAngleX) override;
    TCommandResult GetSensorAngleY(std::uint8_t aAddress, double& aAngleY) override;
    TCommandResult GetSensorTemperature(std::uint8_t aAddress, double& aTempX, double& aTempY) override;

    std::vector<std::thread::id> Threads() const;

    // A probe at address 0 answers with this address (when set).
    int fAnswerAtZero = -1;
    // Each probe also makes one exchange through the transport it was given.
    bool fExchange = false;
    std::set<std::string> fThrowIn;
    bool fThrowNonStd = false;  // throw an int instead of a std::exception
    TCommandResult fSetResult = crOK;
    TCommandResult fSaveResult = crOK;
    double fAngleX = 1.25;
    double fAngleY = -2.5;
    std::function<void(const std::string& aEntry)> OnCall;

private:
    void Called(const std::string& aEntry);

    TJournal& fJournal;
    std::set<int> fAnswersAt;
    mutable std::mutex fLock;
    std::vector<std::thread::id> fThreads;
};
