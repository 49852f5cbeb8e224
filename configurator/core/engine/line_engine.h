// The line engine: one serial line with its loaded drivers and its found
// sensors, served by one thread of its own. The window and tarvel-cli are
// its clients: they post commands and show what the listener is told, in
// the words of line_reports.h.
//
// Threading contract
// - The engine owns the transport, the drivers (and through them their
//   libraries' device objects) and the found-sensor list. Once a command has
//   been posted, only the engine's thread touches any of them; clients hold
//   TFoundSensor values and snapshots, never the engine's objects.
// - LoadDrivers and AddDriverObject run on the caller's thread, at start-up,
//   while no command is queued or under way.
// - Commands (OpenPort ... PollCycle) may be posted from any thread, the
//   listener's calls included; posting never waits for the line. Commands
//   run one at a time in the order they were posted (FIFO), each to its end,
//   with one exception: a range search under way serves a ClosePort that is
//   next in line between two of its exchanges.
// - Every posted command is ended by exactly one CommandEnded, in posting
//   order, after every other report of it and before the LineIdle that
//   follows, whether it ran or CancelAll dropped it before it began; so a
//   client can count its commands off by id instead of guessing which ones
//   a cancel took. The close a search serves is the one exception to the
//   order: it starts and ends between two reports of the search, before the
//   search's own CommandEnded.
// - StopSearch and CancelAll take effect at once, from any thread.
// - Every listener call is made on the engine's thread, one at a time, in
//   the order things happened, with no lock of the engine held: a listener
//   may post commands, stop or cancel, but must never destroy the engine
//   (the destructor joins the engine's thread).
// - Results are what the drivers answered (angles in degrees, temperatures
//   in degrees Celsius); units and texts are the client's.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "com_port_transport.h"
#include "device.h"
#include "line_reports.h"  // the words of the reports below

class TInclinometerDrivers;
class TInclinometerItems;
class TInclinometerItem;
class TInclinometerDriver;

// What the engine reports. Every call is made on the engine's thread; the
// defaults ignore the event.
class TLineListener {
public:
    // A command leaves the queue and begins.
    virtual void CommandStarted(TLineCommandId aId, TLineCommandKind aKind);
    // Something thrown inside a command (by a driver, or by a listener call
    // made for it) ended the command early. aMessage is the exception's
    // what(), empty when what was thrown is no std::exception. The engine
    // goes on with the next command.
    virtual void CommandFailed(TLineCommandId aId, TLineCommandKind aKind, const std::string& aMessage);
    // Nothing is under way and nothing is queued: once after every run of
    // commands, also when CancelAll dropped them before they began. Not
    // reported once the engine is being destroyed.
    virtual void LineIdle();
    // The command's last report, once for every command posted (see the
    // threading contract): after its PortLost and CommandFailed, if any, and
    // before the LineIdle that follows. Commands that CancelAll dropped get
    // it too (aHow lceDropped), in posting order, after the end of the
    // command under way. Not reported once the engine is being destroyed,
    // neither for the command under way nor for the ones dropped. A throw
    // from it is swallowed: the engine goes on.
    virtual void CommandEnded(TLineCommandId aId, TLineCommandKind aKind, TLineCommandEnd aHow);

    virtual void PortOpenDone(const TPortOpenResult& aResult);
    virtual void PortClosed(const TPortCloseResult& aResult);
    // The port's device went away during the command under way, after
    // which the command has ended early (a search as stopped, a poll cycle
    // without PollCycleDone). When the engine reopens the lost port by
    // itself, PortOpenDone reports it (fReopened true).
    virtual void PortLost(const TPortLostReport& aReport);

    // Range search: once per address before its probe; after each find;
    // last, the found sensors, also after a stop or a driver's throw.
    virtual void SearchStep(std::uint8_t aAddress);
    virtual void SearchFound(const TFoundSensor& aSensor);
    virtual void SearchFinished(const TFoundSensors& aSensors, bool aStopped);

    // Quick search: once per driver asked; last, the found sensors (none or
    // one), also after a cancel or a driver's throw.
    virtual void QuickSearchTried(const TQuickSearchTry& aTry);
    virtual void QuickSearchFinished(const TFoundSensors& aSensors);

    virtual void AddressChangeDone(const TAddressChange& aChange);
    virtual void PollCycleDone(const TPollReading& aReading);
    virtual void SensorSettingDone(const TSensorSetting& aSetting);

protected:
    ~TLineListener() = default;
};

class TLineEngine {
public:
    // The pause between two readings of a poll cycle (the classic exchange;
    // the fast one has its guard time instead).
    static constexpr std::int32_t kPollPauseMs = 50;

    // Starts the engine's thread; the port is closed and no driver loaded.
    // aListener must outlive the engine.
    explicit TLineEngine(TLineListener& aListener);
    // Cancels as CancelAll does and waits for the command under way to end
    // (its events still come meanwhile, but no CommandEnded, neither its own
    // nor the dropped commands', and no LineIdle), joins the thread, then
    // frees the found sensors, the drivers (unloading their libraries) and
    // the transport (closing the port), in that order. Never from the
    // listener.
    ~TLineEngine();
    TLineEngine(const TLineEngine&) = delete;
    TLineEngine& operator=(const TLineEngine&) = delete;

    // --- Start-up, on the caller's thread, with no command queued ----------
    // (std::logic_error otherwise)

    // Forgets the found sensors and the drivers loaded before, then loads
    // the driver libraries of aFolder (DiscoverDrivers) and calls aOnAdded
    // with each kept driver's device name right after it is added. Returns
    // the device names in load order. A TDriverLibraryError still leaves
    // here; the drivers kept until then stay.
    std::vector<std::string> LoadDrivers(const std::string& aFolder,
                                         const std::function<void(const std::string& aDeviceName)>& aOnAdded = {});
    // Appends a device object that no library holds (a driver linked into the
    // program); it gets the engine's transport. The caller keeps it alive
    // until the engine is gone.
    void AddDriverObject(TCustomInclinometerDevice& aDevice);
    // The drivers' device names in load order: a command's aDriverIndex
    // counts in this list. Any thread.
    std::vector<std::string> DriverNames() const;
    // The drivers' library files (UTF-8 paths) in the same order; empty for
    // an object of AddDriverObject. Any thread.
    std::vector<std::string> DriverFiles() const;
    // Appends a sensor known without a search (the operator knows where it
    // is, or a list kept from before) to the found sensors, served by driver
    // aDriverIndex of DriverNames (std::out_of_range when there is none).
    TFoundSensor AddFoundSensor(std::int32_t aDriverIndex, std::uint8_t aAddress);
    // The found sensors now.
    TFoundSensors FoundSensors() const;

    // The transport, to read its properties (port, speed, delay, timeouts),
    // which never wait for an exchange. Any thread.
    const TComPortDeviceTransport& Transport() const { return *fTransport; }
    // Sets the delay before read at once (the transport keeps it apart from
    // the port, for the next exchange); values below its floor are raised.
    void SetDelayBeforeRead(std::int32_t aValue) { fTransport->SetDelayBeforeRead(aValue); }
    // How often a lost port is tried again.
    static constexpr std::int32_t kReopenIntervalMs = 1000;
    // Whether a lost port is reopened by itself once its device is back
    // (off at start): tried every kReopenIntervalMs, by its
    // /dev/serial/by-id name where it has one, with the settings it was
    // opened with, until it opens or a command opens or closes a port.
    // Any thread; applies to the next loss.
    void SetReopenLostPort(bool aReopen) { fReopenLost = aReopen; }

    // --- Commands: queued, answered through the listener --------------------

    // Sets the delay before read (TComPortDeviceTransport's rules), then
    // opens the port by name or by number with the total read timeout;
    // PortOpenDone tells how it went.
    TLineCommandId OpenPort(const std::string& aPortName, std::uint32_t aBaudRate, std::int32_t aDelayBeforeReadMs,
                            std::int32_t aReadTimeoutMs);
    TLineCommandId OpenPort(std::int32_t aPortNum, std::uint32_t aBaudRate, std::int32_t aDelayBeforeReadMs,
                            std::int32_t aReadTimeoutMs);
    // The same, opened as aOptions say (the fast exchange: see
    // TComPortDeviceTransport).
    TLineCommandId OpenPort(const std::string& aPortName, std::uint32_t aBaudRate, std::int32_t aDelayBeforeReadMs,
                            std::int32_t aReadTimeoutMs, const TPortOptions& aOptions);
    TLineCommandId OpenPort(std::int32_t aPortNum, std::uint32_t aBaudRate, std::int32_t aDelayBeforeReadMs,
                            std::int32_t aReadTimeoutMs, const TPortOptions& aOptions);
    // Closes the port; PortClosed follows (also when none was open). When a
    // range search is under way and this close is next in line, the search
    // serves it right after its exchange under way, and goes on: its later
    // probes fail at once on the closed port and it finishes as usual.
    // Otherwise the close waits its turn like any command. A served close
    // reports CommandStarted, PortClosed and CommandEnded there, between
    // two reports of the search.
    TLineCommandId ClosePort();
    // Opens the open port again at another speed, as one command (after a
    // sensor took a new line speed): closes it, then opens it by the name
    // or number it was opened by (after a lost port's reopening: the name
    // it was reopened by), with the options it was opened with (the fast
    // exchange), at aBaudRate with the total read timeout aReadTimeoutMs.
    // The delay before read in force stays. Reports what ClosePort and
    // OpenPort would, in that order: PortClosed, then PortOpenDone (its
    // fReopened false). With no port open (none yet, closed, or lost) it
    // opens nothing: PortClosed with fWasOpen false, then PortOpenDone
    // failed with pocMissing, as for an empty port name (the port's name
    // and number empty, the speed the one asked); like a close, it ends the
    // wait for a lost port.
    TLineCommandId ReopenPort(std::uint32_t aBaudRate, std::int32_t aReadTimeoutMs);
    // Address-range search: sets the total read timeout, empties the
    // found-sensor list, then for each address aFrom ... aTill (none when
    // aTill < aFrom): SearchStep, a look for a stop, the probe, SearchFound
    // on a find. A probe asks driver aDriverIndex (0-based in DriverNames;
    // past the end: none), or with a negative index every driver in load
    // order until one answers GetSensorAddress with crOK; the probed
    // address is the sensor's. Failed probes are not reported. On a port
    // opened for the fast exchange a probe counts only when the sensor
    // reports the address asked (another is a late answer to the probe
    // before; that driver is asked once more), and the transport's late
    // answer wait is off meanwhile.
    TLineCommandId StartSearch(std::int32_t aDriverIndex, std::uint8_t aFrom, std::uint8_t aTill,
                               std::uint32_t aReadTimeoutMs);
    // Quick search for the one sensor on the line: sets the total read
    // timeout, empties the found-sensor list, asks address 0 through driver
    // aDriverIndex or (negative) every driver in load order; the first crOK
    // adds the sensor at the address it reported and ends the search.
    TLineCommandId QuickSearch(std::int32_t aDriverIndex, std::uint32_t aReadTimeoutMs);
    // SetSensorAddress(old, new); on crOK the found sensor takes the new
    // address and SaveSensorSettings(new) follows. AddressChangeDone tells
    // both results (with a driver that throws inside SetSensorAddress, only
    // CommandFailed comes).
    TLineCommandId SetAddress(const TFoundSensor& aSensor, std::uint8_t aNewAddress);
    // GetSensorAngleX, a pause of kPollPauseMs, GetSensorAngleY, a pause,
    // GetSensorTemperature; then PollCycleDone (with a driver that throws
    // inside an angle read, only CommandFailed comes). On a port opened for
    // the fast exchange the three readings follow one another without the
    // pauses.
    TLineCommandId PollCycle(const TFoundSensor& aSensor);
    // One of the sensor's own settings (TSensorSettingKind); SensorSettingDone
    // tells the result. The found sensor keeps its entry whatever the result
    // (after factory settings its address may no longer be the one listed).
    TLineCommandId SensorSetting(const TFoundSensor& aSensor, TSensorSettingKind aKind, std::uint32_t aValue = 0);
    // The found sensors become aSensors, in their order: sensors a client
    // kept from an earlier search (one made at another line speed since).
    // Each is served by the loaded driver whose device object it names; one
    // whose driver is not loaded is left out. No exchange, no report but
    // the command's start and end.
    TLineCommandId RestoreSensors(const TFoundSensors& aSensors);

    // --- At once, any thread -----------------------------------------------

    // Stops every range search posted before this call: one under way ends
    // its probe under way, reports one more SearchStep, probes no further
    // address and still reports SearchFinished (aStopped true); one still
    // queued will do just that when its turn comes.
    void StopSearch();
    // Drops every queued command (none of them reports anything but its
    // CommandEnded, lceDropped, after the end of the one under way) and
    // ends the one under way early: a range search as StopSearch does; a
    // quick search asks no further driver and reports QuickSearchFinished;
    // a poll cycle ends after its exchange under way, skips its pauses and
    // the remaining readings and reports no PollCycleDone; an address
    // change runs to its end, save included, since a sensor left with an
    // unsaved address loses it at the next power-up; opening, closing and
    // reopening are single steps anyway. LineIdle follows, unless the
    // engine was idle already.
    void CancelAll();

private:
    struct TCommand;

    // Where every command function ends: numbers aCommand, queues it and
    // wakes the engine's thread.
    TLineCommandId Post(TCommand aCommand);
    void RequireNoCommand(const char* aWhat) const;
    void ThreadBody();
    // Where every command that leaves the queue goes: CommandStarted, its
    // run, its failure if any, the port's loss if any (not for a close that
    // a search serves: a loss meanwhile is the search's), CommandEnded.
    void RunToEnd(const TCommand& aCommand, bool aServedBySearch);
    void Run(const TCommand& aCommand);
    void ReportFailure(const TCommand& aCommand, std::exception_ptr aError);
    // CommandEnded, unless the engine is being destroyed.
    void ReportEnd(const TCommand& aCommand, TLineCommandEnd aHow);

    // A port as a command named it: by name, or by number.
    struct TPortNaming {
        bool fByNumber = false;
        std::string fName{};
        std::int32_t fNum = 0;
    };
    void RunOpenPort(const TCommand& aCommand);
    // Opens the port so named and reports PortOpenDone (an opening asked
    // for, not a lost port's).
    void OpenAndReport(const TPortNaming& aNaming, std::uint32_t aBaudRate, std::int32_t aReadTimeoutMs,
                       const TPortOptions& aOptions);
    void RunClosePort();
    void RunReopenPort(const TCommand& aCommand);
    void RunSearch(const TCommand& aCommand);
    void RunQuickSearch(const TCommand& aCommand);
    void RunSetAddress(const TCommand& aCommand);
    void RunPollCycle(const TCommand& aCommand);
    void RunSensorSetting(const TCommand& aCommand);
    void RunRestoreSensors(const TCommand& aCommand);
    void StopReopening();
    // After each command: reports a loss of the port, and arms the reopening.
    void ReportPortLoss();
    // One try to reopen the lost port.
    void TryReopen();

    // Asks the chosen driver(s) at aAddress; on the first crOK appends a new
    // found sensor and returns it.
    TInclinometerItem* ProbeAddress(const TCommand& aCommand, std::uint8_t aAddress);
    // Runs the ClosePort commands that are next in line, if any.
    void ServeCloseIfNext();
    TInclinometerDriver* DriverAt(std::int32_t aDriverIndex) const;
    TFoundSensors Snapshot() const;
    bool SearchStopped(TLineCommandId aId) const;
    bool Cancelled(TLineCommandId aId) const;
    // Waits aMs; false, at once, when the command is cancelled.
    bool Pause(TLineCommandId aId, std::int32_t aMs);

    TLineListener& fListener;
    // Freed in the reverse order: found sensors, drivers, transport.
    std::unique_ptr<TComPortDeviceTransport> fTransport;
    std::unique_ptr<TInclinometerDrivers> fDrivers;
    std::unique_ptr<TInclinometerItems> fItems;

    mutable std::mutex fLock;  // guards the members down to fThread
    std::condition_variable fWake;
    std::deque<std::unique_ptr<TCommand>> fQueue;
    // Dropped by CancelAll, in posting order, until their ends are reported.
    std::deque<std::unique_ptr<TCommand>> fDropped;
    TLineCommandId fNextId = 1;
    bool fRunning = false;   // a command is under way
    bool fIdleOwed = false;  // commands were posted since the last LineIdle
    bool fQuit = false;
    std::vector<std::string> fDriverNames;
    std::vector<std::string> fDriverFiles;
    // Searches and commands numbered below these are stopped or cancelled.
    std::atomic<TLineCommandId> fStopBefore{0};
    std::atomic<TLineCommandId> fCancelBefore{0};

    // The last port opened, for reopening it after a loss (engine thread).
    struct TOpening {
        std::string fName;  // the name to reopen by
        std::uint32_t fBaudRate = 0;
        std::int32_t fReadTimeoutMs = 0;
        TPortOptions fOptions;  // the fast exchange and its settings
        // How the port open now was named when it was opened (ReopenPort).
        TPortNaming fOpenedBy;
    };
    std::optional<TOpening> fLastOpening;
    std::atomic<bool> fReopenLost{false};
    // Armed by a loss; guarded by fLock.
    std::optional<std::chrono::steady_clock::time_point> fNextReopen;

    std::thread fThread;  // last: starts once everything above exists
};
