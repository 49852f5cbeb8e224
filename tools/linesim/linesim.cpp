#include "linesim.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "line_speed.h"
#include "request_framer.h"
#include "sensor.h"
#include "wire.h"

namespace linesim {

struct TLineSim::TSlot {
    TSimSensor fSensor;
    std::chrono::microseconds fTurnaround;
    std::vector<TFault> fFaults;
    TCommandCounts fHeard{};
    TCommandCounts fAnswered{};

    // The faults that hit this command, each used up once more.
    std::vector<TFault> TakeFaults(TSimCommand aCommand) {
        std::vector<TFault> hits;
        for (TFault& fault : fFaults) {
            if (fault.Matches(aCommand)) {
                if (fault.fAfter > 0) {
                    --fault.fAfter;
                    continue;
                }
                hits.push_back(fault);
                if (fault.fTimes > 0) --fault.fTimes;
            }
        }
        std::erase_if(fFaults, [](const TFault& aFault) { return aFault.fTimes == 0; });
        return hits;
    }
};

namespace {

std::string Hex(std::span<const std::uint8_t> aBytes) {
    std::string text;
    char byte[4];
    for (std::uint8_t b : aBytes) {
        std::snprintf(byte, sizeof byte, text.empty() ? "%02X" : " %02X", b);
        text += byte;
    }
    return text;
}

std::string Describe(const TRequest& aRequest) {
    return std::string(FamilyName(aRequest.fFamily)) + " " + Hex(aRequest.fFrame) + " (" +
           std::string(CommandName(aRequest.fCommand)) + " to " + std::to_string(aRequest.fAddress) + ")";
}

}  // namespace

bool TRequestFilter::Matches(const TRequest& aRequest) const {
    return (!fFamily || *fFamily == aRequest.fFamily) && (!fAddress || *fAddress == aRequest.fAddress) &&
           (!fCommand || *fCommand == aRequest.fCommand);
}

TLineSim::TLineSim(const std::vector<TSensorConfig>& aSensors, const TLineOptions& aOptions)
    : fPort(aOptions.fDevicePath.empty() ? TLinePort::OpenPseudoTerminal()
                                         : TLinePort::OpenDevice(aOptions.fDevicePath, aOptions.fDeviceBaudRate)),
      fStartTime(TClock::now()),
      fFramer(std::make_unique<TRequestFramer>()),
      fTimeline(std::make_unique<TWireTimeline>()) {
    for (const TSensorConfig& config : aSensors) {
        fSlots.push_back(TSlot{TSimSensor(config), config.fTurnaround, {}, {}, {}});
    }
    if (!aOptions.fLinkPath.empty()) fLink.emplace(aOptions.fLinkPath, fPort.ClientPath());
    // Last, so that nothing after it can throw and leak the pipe.
    int wake[2];
    if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    fWakeRead = wake[0];
    fWakeWrite = wake[1];
}

TLineSim::~TLineSim() {
    Stop();
    ::close(fWakeRead);
    ::close(fWakeWrite);
}

void TLineSim::Start() {
    if (fThread.joinable()) throw std::logic_error("the line already runs");
    fStopRequested = false;
    fThread = std::thread([this] { Run(); });
}

void TLineSim::Stop() {
    RequestStop();
    if (fThread.joinable()) fThread.join();
}

void TLineSim::RequestStop() noexcept {
    const int savedErrno = errno;  // may run in a signal handler
    fStopRequested = true;
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = ::write(fWakeWrite, &wake, 1);
    errno = savedErrno;
}

void TLineSim::SetTrace(TTraceSink aSink) { fTrace = std::move(aSink); }

void TLineSim::Run() {
    using namespace std::chrono;
    while (!fStopRequested) {
        TClock::time_point now = TClock::now();
        std::optional<TClock::time_point> deadline = fTimeline->NextDue();
        if (const auto expiry = fFramer->Deadline(); expiry && (!deadline || *expiry < *deadline)) {
            deadline = expiry;
        }
        if (fClientAbsent && (!deadline || now + kClientPollInterval < *deadline)) {
            deadline = now + kClientPollInterval;
        }
        if (!fUnwritten.empty() && (!deadline || now + milliseconds(1) < *deadline)) {
            deadline = now + milliseconds(1);
        }

        // With no client the port reports a hang-up at every poll: only the
        // wake pipe is watched then, and the port looked at every interval.
        pollfd fds[2] = {{fWakeRead, POLLIN, 0}, {fPort.Fd(), POLLIN, 0}};
        const nfds_t count = fClientAbsent ? 1 : 2;
        timespec timeout{};
        if (deadline) {
            const auto wait = std::max(nanoseconds(0), duration_cast<nanoseconds>(*deadline - now));
            timeout.tv_sec = static_cast<time_t>(wait.count() / 1'000'000'000);
            timeout.tv_nsec = static_cast<long>(wait.count() % 1'000'000'000);
        }
        if (::ppoll(fds, count, deadline ? &timeout : nullptr, nullptr) < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "ppoll");
        }
        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(fWakeRead, drain, sizeof drain) > 0) {
            }
        }
        now = TClock::now();
        if (fClientAbsent) {
            LookForClient();
        } else {
            if (fds[1].revents & POLLIN) ReadRequests(now);
            if (fds[1].revents & (POLLHUP | POLLERR)) ClientGone();
        }
        fFramer->Expire(now);
        WriteDue(TClock::now());
        PublishLineState();
    }
    // A stopped line is a line without power: what was on its way is lost.
    fTimeline->Clear();
    fUnwritten.clear();
    fFramer->Reset();
    PublishLineState();
}

void TLineSim::ReadRequests(TClock::time_point aNow) {
    std::uint8_t buffer[256];
    for (;;) {
        const ssize_t size = ::read(fPort.Fd(), buffer, sizeof buffer);
        if (size > 0) {
            // Both ends of a pseudo-terminal share one speed: the client's.
            const std::uint32_t baudRate = ReadLineSpeed(fPort.Fd()).value_or(0);
            // The client wrote these at once; on a wire they take their
            // time, behind whatever it sent before. A request completed by
            // them is heard when the last of them has crossed.
            fRequestWireEnd = std::max(aNow, fRequestWireEnd) + std::int64_t(size) * ByteTime(baudRate);
            const std::uint64_t discardedBefore = fFramer->DiscardedBytes();
            for (const TRequest& request : fFramer->Feed(std::span(buffer, std::size_t(size)), baudRate, aNow)) {
                Dispatch(request, baudRate, aNow, fRequestWireEnd);
            }
            if (fFramer->DiscardedBytes() != discardedBefore) {
                Trace("dropped " + std::to_string(fFramer->DiscardedBytes() - discardedBefore) +
                      " byte(s) that form no request");
            }
            continue;
        }
        if (size < 0 && errno == EINTR) continue;
        if (size < 0 && errno == EIO) ClientGone();
        return;
    }
}

void TLineSim::Dispatch(const TRequest& aRequest, std::uint32_t aBaudRate, TClock::time_point aNow,
                        TClock::time_point aHeardAt) {
    const bool tracing = static_cast<bool>(fTrace);
    std::vector<std::string> traces;
    if (tracing) traces.push_back("request " + Describe(aRequest) + " at " + std::to_string(aBaudRate) + " bit/s");
    const auto nameOf = [](const TSimSensor& aSensor) {
        return std::string(FamilyName(aSensor.Family())) + "@" + std::to_string(aSensor.Working().fAddress);
    };
    {
        std::lock_guard lock(fLock);
        TRequestRecord record{aNow, aRequest, aBaudRate, {}, {}};
        const double seconds = SecondsAt(aNow);
        for (std::size_t i = 0; i < fSlots.size(); ++i) {
            TSlot& slot = fSlots[i];
            if (!slot.fSensor.Hears(aRequest, aBaudRate)) continue;
            const std::vector<TFault> faults = slot.TakeFaults(aRequest.fCommand);
            if (std::ranges::any_of(faults, [](const TFault& f) { return f.fKind == fkSilent; })) {
                if (tracing) traces.push_back("  " + nameOf(slot.fSensor) + " does not hear it (silenced)");
                continue;
            }
            const std::string name = tracing ? nameOf(slot.fSensor) : std::string();
            record.fHeardBy.push_back(i);
            ++slot.fHeard[aRequest.fCommand];
            const std::optional<TBytes> answer = slot.fSensor.Handle(aRequest, seconds);
            if (!answer) continue;
            record.fAnsweredBy.push_back(i);
            ++slot.fAnswered[aRequest.fCommand];
            const TTransmission transmission = Transmit(*answer, faults, aBaudRate);
            fTimeline->Add(aHeardAt + slot.fTurnaround, transmission, ByteTime(aBaudRate));
            if (tracing) {
                TBytes sent;
                for (const TWireByte& wireByte : transmission) sent.push_back(wireByte.fByte);
                traces.push_back("  " + name + " answers " + Hex(sent) + (faults.empty() ? "" : " (faulted)"));
            }
        }
        if (tracing && record.fHeardBy.empty()) traces.push_back("  no sensor hears it");
        if (!record.fAnsweredBy.empty()) fIdle = false;
        fLog.push_back(std::move(record));
        if (fLog.size() > kMaxLogRecords) fLog.pop_front();
    }
    fChanged.notify_all();
    for (const std::string& line : traces) Trace(line);
}

void TLineSim::WriteDue(TClock::time_point aNow) {
    const TBytes due = fTimeline->TakeDue(aNow);
    fUnwritten.insert(fUnwritten.end(), due.begin(), due.end());
    while (!fUnwritten.empty()) {
        const ssize_t written = ::write(fPort.Fd(), fUnwritten.data(), fUnwritten.size());
        if (written > 0) {
            fUnwritten.erase(fUnwritten.begin(), fUnwritten.begin() + written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            return;  // the client's input is full: try again shortly
        } else {
            fUnwritten.clear();  // nobody listens
            return;
        }
    }
}

void TLineSim::LookForClient() {
    pollfd port{fPort.Fd(), POLLIN, 0};
    if (::poll(&port, 1, 0) < 0) return;
    if (!(port.revents & (POLLHUP | POLLERR))) {
        fClientAbsent = false;
        return;
    }
    // What a client wrote just before it closed was said to an empty line.
    std::uint8_t drain[256];
    while (::read(fPort.Fd(), drain, sizeof drain) > 0) {
    }
}

void TLineSim::ClientGone() {
    if (fClientAbsent) return;
    // Bytes sent into a line nobody listens to are lost, and so are the
    // bytes of a request the client never finished.
    fClientAbsent = true;
    fTimeline->Clear();
    fUnwritten.clear();
    fFramer->Reset();
    fPort.AfterClientClosed();
}

void TLineSim::PublishLineState() {
    const bool idle = fTimeline->Empty() && fUnwritten.empty();
    {
        std::lock_guard lock(fLock);
        fDiscarded = fFramer->DiscardedBytes();
        if (idle == fIdle && fClientPresent == !fClientAbsent) return;
        fIdle = idle;
        fClientPresent = !fClientAbsent;
    }
    fChanged.notify_all();
}

void TLineSim::Trace(std::string_view aLine) const {
    if (fTrace) fTrace(aLine);
}

TLineSim::TSlot& TLineSim::SlotAt(std::size_t aSensor) { return fSlots.at(aSensor); }

const TLineSim::TSlot& TLineSim::SlotAt(std::size_t aSensor) const { return fSlots.at(aSensor); }

double TLineSim::SecondsAt(TClock::time_point aTime) const {
    return std::chrono::duration<double>(aTime - fStartTime).count();
}

std::size_t TLineSim::SensorCount() const {
    std::lock_guard lock(fLock);
    return fSlots.size();
}

std::optional<std::size_t> TLineSim::FindSensor(TSensorFamily aFamily, std::uint8_t aAddress) const {
    std::lock_guard lock(fLock);
    for (std::size_t i = 0; i < fSlots.size(); ++i) {
        const TSimSensor& sensor = fSlots[i].fSensor;
        if (sensor.Family() == aFamily && sensor.Working().fAddress == aAddress) return i;
    }
    return std::nullopt;
}

TSensorState TLineSim::Sensor(std::size_t aSensor) const {
    std::lock_guard lock(fLock);
    const TSlot& slot = SlotAt(aSensor);
    return {slot.fSensor.Family(), slot.fSensor.Working(),
            slot.fSensor.Stored(), slot.fSensor.Values(SecondsAt(TClock::now())),
            slot.fSensor.Frozen(), slot.fHeard,
            slot.fAnswered,        slot.fFaults,
            slot.fTurnaround};
}

void TLineSim::Freeze(std::size_t aSensor, const TSensorValues& aValues) {
    std::lock_guard lock(fLock);
    SlotAt(aSensor).fSensor.Freeze(aValues);
}

void TLineSim::Thaw(std::size_t aSensor) {
    std::lock_guard lock(fLock);
    SlotAt(aSensor).fSensor.Thaw();
}

void TLineSim::SetValues(std::size_t aSensor, const TValueChange& aChange) {
    std::lock_guard lock(fLock);
    SlotAt(aSensor).fSensor.SetValues(aChange);
}

void TLineSim::PowerCycle() {
    std::lock_guard lock(fLock);
    for (TSlot& slot : fSlots) slot.fSensor.PowerCycle();
}

void TLineSim::PowerCycle(std::size_t aSensor) {
    std::lock_guard lock(fLock);
    SlotAt(aSensor).fSensor.PowerCycle();
}

void TLineSim::AddFault(std::size_t aSensor, const TFault& aFault) {
    std::lock_guard lock(fLock);
    if (aFault.fTimes != 0) SlotAt(aSensor).fFaults.push_back(aFault);
}

void TLineSim::ClearFaults(std::size_t aSensor) {
    std::lock_guard lock(fLock);
    SlotAt(aSensor).fFaults.clear();
}

void TLineSim::ClearFaults() {
    std::lock_guard lock(fLock);
    for (TSlot& slot : fSlots) slot.fFaults.clear();
}

std::vector<TRequestRecord> TLineSim::Requests() const {
    std::lock_guard lock(fLock);
    return {fLog.begin(), fLog.end()};
}

std::size_t TLineSim::CountLocked(const TRequestFilter& aFilter) const {
    return static_cast<std::size_t>(
        std::ranges::count_if(fLog, [&](const TRequestRecord& aRecord) { return aFilter.Matches(aRecord.fRequest); }));
}

std::size_t TLineSim::RequestCount(const TRequestFilter& aFilter) const {
    std::lock_guard lock(fLock);
    return CountLocked(aFilter);
}

bool TLineSim::WaitForRequests(std::size_t aCount, const TRequestFilter& aFilter,
                               std::chrono::milliseconds aTimeout) const {
    std::unique_lock lock(fLock);
    return fChanged.wait_for(lock, aTimeout, [&] { return CountLocked(aFilter) >= aCount; });
}

bool TLineSim::WaitIdle(std::chrono::milliseconds aTimeout) const {
    std::unique_lock lock(fLock);
    return fChanged.wait_for(lock, aTimeout, [&] { return fIdle; });
}

bool TLineSim::WaitForClient(bool aPresent, std::chrono::milliseconds aTimeout) const {
    std::unique_lock lock(fLock);
    return fChanged.wait_for(lock, aTimeout, [&] { return fClientPresent == aPresent; });
}

std::uint64_t TLineSim::DiscardedBytes() const {
    std::lock_guard lock(fLock);
    return fDiscarded;
}

void TLineSim::ClearLog() {
    std::lock_guard lock(fLock);
    fLog.clear();
}

}  // namespace linesim
