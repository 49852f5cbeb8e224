// A simulated RS-485 line of inclinometers of both families, on a
// pseudo-terminal, for tests, benchmarks and demonstrations.
//
//   linesim::TLineSim line({{linesim::sfRT40, 7}, {linesim::sfZLT, 17}});
//   line.Start();                        // the line runs on its own thread
//   OpenMyPort(line.ClientPath());       // e.g. "/dev/pts/5", at 9600 bit/s
//   line.AddFault(*line.FindSensor(linesim::sfZLT, 17),
//                 {.fKind = linesim::fkSilent, .fCommand = linesim::scGetAngleY});
//   ... exchanges ...
//   EXPECT_EQ(line.RequestCount({.fAddress = 41}), 0u);
//
// How the line behaves:
// - Requests are framed out of the byte stream with resynchronisation on
//   start bytes; garbage and frames with a bad checksum are dropped unseen.
// - A sensor hears a request only when the client's line speed (read from
//   the pseudo-terminal, which both ends share) equals its own, and the
//   request is for its address or for 0 (every sensor of its family).
// - Both directions take their wire time at the line speed, 10 bits a byte.
//   A pseudo-terminal has no speed of its own (a client's write lands at
//   once), so the line times requests itself: a request is heard when its
//   last byte would have crossed the wire, counted from when its bytes
//   arrived (bytes behind one another queue up), and the sensor starts its
//   answer its turnaround time later (TSensorConfig::fTurnaround). Answers
//   are paced out byte by byte, so an answer of n bytes takes at least
//   n * 10 / speed seconds. Answers that overlap in time collide: their
//   bytes merge by bitwise OR (see TWireTimeline).
// - Settings, storage and values: see TSimSensor (sensor.h).
// - Faults (sim_types.h, TFaultKind) hit one sensor, one command or every
//   command, for a number of answers or until cleared, switchable while the
//   line runs.
// - While no client holds the pseudo-terminal open, answers go nowhere (as
//   on a line with no listener), and what a client left unread is dropped
//   when it closes, as a closed serial port would. An exclusive hold
//   (TIOCEXCL) a client left, killed before it could lift it, is lifted
//   then too, as a serial port is free once its holder has died; this
//   needs a privileged line (see TLinePort::AfterClientClosed).
//
// Every member may be called from any thread while the line runs.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "line_port.h"
#include "sim_types.h"

namespace linesim {

class TSimSensor;
class TRequestFramer;
class TWireTimeline;

struct TLineOptions {
    // Serve this serial device instead of a new pseudo-terminal.
    std::string fDevicePath{};
    // With fDevicePath: set the device to this speed (else it is left alone).
    std::optional<std::uint32_t> fDeviceBaudRate{};
    // Put a symbolic link to the client's path here (removed at the end).
    std::string fLinkPath{};
};

// Selects request records; an empty field matches everything.
struct TRequestFilter {
    std::optional<TSensorFamily> fFamily{};
    std::optional<std::uint8_t> fAddress{};  // the request's destination
    std::optional<TSimCommand> fCommand{};

    bool Matches(const TRequest& aRequest) const;
};

// Receives one line of text per event on the line (requests, answers,
// dropped bytes). Called on the line's thread; it must not call back into
// the TLineSim.
using TTraceSink = std::function<void(std::string_view aLine)>;

class TLineSim {
public:
    using TClock = std::chrono::steady_clock;
    // The request log keeps the newest records up to this many.
    static constexpr std::size_t kMaxLogRecords = 20000;
    // While no client holds the line open, how often to look for one.
    static constexpr std::chrono::milliseconds kClientPollInterval{10};

    // Opens the line (a new pseudo-terminal unless aOptions says otherwise)
    // with the sensors in the order given; their index in that order names
    // them in every call below. Throws std::system_error when the line
    // cannot be opened.
    explicit TLineSim(const std::vector<TSensorConfig>& aSensors, const TLineOptions& aOptions = {});
    // Stops the line.
    ~TLineSim();
    TLineSim(const TLineSim&) = delete;
    TLineSim& operator=(const TLineSim&) = delete;

    // What a client opens: the pseudo-terminal's slave or the device.
    const std::string& ClientPath() const { return fPort.ClientPath(); }

    // Runs the line on a thread of its own until Stop.
    void Start();
    // Ends the line's thread (if any) and waits for it. Idempotent.
    void Stop();
    // Runs the line on the calling thread until RequestStop.
    void Run();
    // Makes Run return soon. Async-signal-safe.
    void RequestStop() noexcept;

    // Set before Start or Run.
    void SetTrace(TTraceSink aSink);

    // --- Sensors ---------------------------------------------------------
    std::size_t SensorCount() const;
    // The first sensor of the family that now has the address.
    std::optional<std::size_t> FindSensor(TSensorFamily aFamily, std::uint8_t aAddress) const;
    // A snapshot: settings, values now, counters, faults. Throws
    // std::out_of_range for an unknown index (as do the calls below).
    TSensorState Sensor(std::size_t aSensor) const;
    // Pins what the sensor measures; Thaw lets it drift again.
    void Freeze(std::size_t aSensor, const TSensorValues& aValues);
    void Thaw(std::size_t aSensor);
    // Tilts or warms the sensor (TSimSensor::SetValues): the given fields
    // become the centres of its drift, or its pinned values while frozen.
    void SetValues(std::size_t aSensor, const TValueChange& aChange);
    // Power off and on: working settings fall back to the stored ones.
    // Answers already on their way still go out.
    void PowerCycle();
    void PowerCycle(std::size_t aSensor);

    // --- Faults ----------------------------------------------------------
    void AddFault(std::size_t aSensor, const TFault& aFault);
    void ClearFaults(std::size_t aSensor);
    void ClearFaults();

    // --- What happened on the line ----------------------------------------
    std::vector<TRequestRecord> Requests() const;
    // How many logged requests match, whether or not a sensor heard them.
    std::size_t RequestCount(const TRequestFilter& aFilter = {}) const;
    // Waits until at least aCount logged requests match.
    bool WaitForRequests(std::size_t aCount, const TRequestFilter& aFilter, std::chrono::milliseconds aTimeout) const;
    // Waits until no answer waits to go out (requests not yet read off the
    // line do not count).
    bool WaitIdle(std::chrono::milliseconds aTimeout) const;
    // Waits until a client holds the line open (aPresent) or none does.
    bool WaitForClient(bool aPresent, std::chrono::milliseconds aTimeout) const;
    // Bytes the sensors dropped as not forming a request.
    std::uint64_t DiscardedBytes() const;
    void ClearLog();

private:
    struct TSlot;

    void ReadRequests(TClock::time_point aNow);
    // aHeardAt: when the request's last byte has crossed the wire.
    void Dispatch(const TRequest& aRequest, std::uint32_t aBaudRate, TClock::time_point aNow,
                  TClock::time_point aHeardAt);
    void WriteDue(TClock::time_point aNow);
    void ClientGone();
    void LookForClient();
    std::size_t CountLocked(const TRequestFilter& aFilter) const;
    void PublishLineState();
    void Trace(std::string_view aLine) const;
    TSlot& SlotAt(std::size_t aSensor);
    const TSlot& SlotAt(std::size_t aSensor) const;
    double SecondsAt(TClock::time_point aTime) const;

    TLinePort fPort;
    std::optional<TClientLink> fLink;
    int fWakeRead = -1;
    int fWakeWrite = -1;
    std::atomic<bool> fStopRequested{false};
    std::thread fThread;
    const TClock::time_point fStartTime;
    TTraceSink fTrace;

    // Shared with callers, under fLock.
    mutable std::mutex fLock;
    mutable std::condition_variable fChanged;
    std::vector<TSlot> fSlots;
    std::deque<TRequestRecord> fLog;
    std::uint64_t fDiscarded = 0;
    bool fIdle = true;
    bool fClientPresent = false;

    // The line's thread only.
    std::unique_ptr<TRequestFramer> fFramer;
    std::unique_ptr<TWireTimeline> fTimeline;
    TBytes fUnwritten;                     // due bytes the port did not take yet
    TClock::time_point fRequestWireEnd{};  // when the client's bytes so far have crossed the wire
    bool fClientAbsent = true;             // a new line has no client yet
};

}  // namespace linesim
