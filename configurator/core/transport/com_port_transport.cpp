/*
 * Owns one serial port and runs open, close, timeout changes and command exchanges on it one at a
 * time. Each of these takes fLock for its whole length, so a close waits for the exchange under
 * way. The records other threads ask for (name, last open error, loss, latency timer) have their
 * own short fInfoLock, so reading them does not wait for the line. Where both are needed,
 * fInfoLock is taken inside fLock. SendCommand builds a TPortLine over the port and lets
 * TLineExchange do the exchange; a failure of the line comes back through LineFailed.
 */
#include "com_port_transport.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "serial_exchange.h"
#include "serial_port.h"

namespace {

// Used when the options name no directory of their own.
constexpr const char* kSysClassTtyDir = "/sys/class/tty";

// OpenLocked takes pocNone as success, so each error other than seNone must map to something else;
// those without a cause of their own become pocOther.
TPortOpenCause CauseOf(TSerialError aError) {
    switch (aError) {
    case TSerialError::seNone: return pocNone;
    case TSerialError::seNotFound: return pocMissing;
    case TSerialError::seBusy: return pocBusy;
    case TSerialError::seNoAccess: return pocNoPermission;
    case TSerialError::seNotSerial: return pocNotSerial;
    case TSerialError::seSettingsRefused: return pocSpeedRefused;
    case TSerialError::seIo:
    case TSerialError::seNotOpen:
    case TSerialError::seOther: break;
    }
    return pocOther;
}

}  // namespace

// Callers are served in the order they came, which a plain std::mutex does not promise. The wait
// releases fMutex, so later callers can still draw their tickets.
void TComPortDeviceTransport::TTurnLock::lock() {
    std::unique_lock<std::mutex> guard(fMutex);
    const std::uint64_t ticket = fNextTicket++;
    fTurn.wait(guard, [&] { return fServing == ticket; });
}

void TComPortDeviceTransport::TTurnLock::unlock() {
    {
        std::lock_guard<std::mutex> guard(fMutex);
        ++fServing;
    }
    // All waiters are woken because only one holds the right ticket: with 6 and 7 waiting,
    // fServing == 6 lets 6 go on and 7 sleeps again. Waking just one could pick 7 and leave 6
    // asleep.
    fTurn.notify_all();
}

TComPortDeviceTransport::TComPortDeviceTransport() : fPort(std::make_unique<TSerialPort>()) {}

TComPortDeviceTransport::~TComPortDeviceTransport() { ClosePort(); }

bool TComPortDeviceTransport::OpenPort(const std::string& aPortName, std::uint32_t aBaudRate, std::int32_t aTimeout) {
    return OpenPort(aPortName, aBaudRate, aTimeout, TPortOptions{});
}

bool TComPortDeviceTransport::OpenPort(std::int32_t aPortNum, std::uint32_t aBaudRate, std::int32_t aTimeout) {
    return OpenPort(aPortNum, aBaudRate, aTimeout, TPortOptions{});
}

bool TComPortDeviceTransport::OpenPort(const std::string& aPortName, std::uint32_t aBaudRate, std::int32_t aTimeout,
                                       const TPortOptions& aOptions) {
    const std::string name = CanonicalSerialPortName(aPortName);
    return OpenLocked(name, SerialPortNumberFromName(name), aBaudRate, aTimeout, aOptions);
}

bool TComPortDeviceTransport::OpenPort(std::int32_t aPortNum, std::uint32_t aBaudRate, std::int32_t aTimeout,
                                       const TPortOptions& aOptions) {
    return OpenLocked(SerialPortNameFromNumber(aPortNum), aPortNum, aBaudRate, aTimeout, aOptions);
}

// Both kinds of OpenPort end here, with name and number already worked out. Name, number and speed
// are stored before the attempt, so after a failed opening they tell what was tried.
bool TComPortDeviceTransport::OpenLocked(const std::string& aName, std::int32_t aNumber, std::uint32_t aBaudRate,
                                         std::int32_t aTimeout, const TPortOptions& aOptions) {
    std::lock_guard<TTurnLock> guard(fLock);
    TPortOpenError error;
    // An open port is left as it is; only the last open error changes.
    if (fPortOpened) {
        error.fCause = pocAlreadyOpen;
        std::lock_guard<std::mutex> infoGuard(fInfoLock);
        fLastOpenError = error;
        return false;
    }
    {
        std::lock_guard<std::mutex> infoGuard(fInfoLock);
        fPortName = aName;
    }
    fPortNum = aNumber;
    fBaudRate = aBaudRate;
    fFastExchange = aOptions.fFastExchange;
    // A negative timeout becomes 0 before the cast, which would otherwise turn -1 into about 49
    // days.
    const auto readTimeoutMs = static_cast<std::uint32_t>(std::max(aTimeout, 0));
    if (aName.empty()) {
        error.fCause = pocMissing;
    } else if (fPort->Open(aName, aBaudRate, ExchangeTimeouts(readTimeoutMs)) != TSerialError::seNone) {
        const TSerialOpenFailure& failure = fPort->LastOpenFailure();
        error.fCause = CauseOf(failure.fError);
        error.fSystemCode = failure.fSystemCode;
        error.fSystemText = failure.fSystemText;
        error.fDeviceGroup = failure.fDeviceGroup;
    }
    std::optional<TLatencyTimer> latencyTimer;
    if (error.fCause == pocNone && aOptions.fFastExchange) {
        fReadTimeoutMs = readTimeoutMs;
        // Fast carries fLastEnd from one exchange to the next; a new opening must not begin with
        // the one left by the port before.
        fLastEnd.reset();
        // Each successful fast opening turns this on again, so SetLateAnswerWait(false) has to
        // come after the opening.
        fLateAnswerWait = true;
        // Asked first: some drivers lower their latency timer for it (FTDI
        // to 1 ms), and the timer read after it is what the line gets.
        fPort->RequestLowLatency();
        TLatencyTimer timer;
        if (ReadSerialLatencyTimer(aName, aOptions.fSysClassTtyDir.empty() ? kSysClassTtyDir : aOptions.fSysClassTtyDir,
                                   timer.fMs, timer.fPath))
            latencyTimer = timer;
    }
    {
        std::lock_guard<std::mutex> infoGuard(fInfoLock);
        fLastOpenError = error;
        // A loss nobody took belongs to the earlier opening and is dropped, even when this attempt
        // fails.
        fLoss.reset();
        fLossPending = false;
        fLatencyTimer = latencyTimer;
    }
    fPortOpened = error.fCause == pocNone;
    return fPortOpened;
}

// Closing a closed port succeeds, so the destructor can call this in any state.
bool TComPortDeviceTransport::ClosePort() {
    std::lock_guard<TTurnLock> guard(fLock);
    if (!fPortOpened) return true;
    fPortOpened = false;
    fPort->Close();
    return true;
}

bool TComPortDeviceTransport::SetReadTimeout(std::uint32_t aTimeout) {
    std::lock_guard<TTurnLock> guard(fLock);
    if (!fPortOpened) return false;
    TSerialTimeouts timeouts;
    // The port's present timeouts are read first so that only the total read constant changes.
    if (fPort->GetTimeouts(timeouts) != TSerialError::seNone) return false;
    timeouts.fReadTotalConstantMs = aTimeout;
    if (fPort->SetTimeouts(timeouts) != TSerialError::seNone) return false;
    // Stored only once the port has accepted it, so a refused change leaves the exchange's timeout
    // as it was.
    fReadTimeoutMs = aTimeout;
    return true;
}

void TComPortDeviceTransport::GetComPortList(std::vector<std::string>& aItems) const {
    const std::vector<std::string> ports = ListOpenableSerialPorts();
    // Appends to aItems; what the caller had there stays.
    aItems.insert(aItems.end(), ports.begin(), ports.end());
}

// The line as TLineExchange sees it: the port's calls, the clock and the sleeps. It holds
// references only and lives for one SendCommand, under fLock.
class TComPortDeviceTransport::TPortLine {
public:
    explicit TPortLine(TComPortDeviceTransport& aTransport) : fTransport(aTransport), fPort(*aTransport.fPort) {}

    TSerialError Write(const std::uint8_t* aData, std::size_t aCount, std::size_t& aWritten) {
        return fPort.Write(aData, aCount, aWritten);
    }
    TSerialError Read(std::uint8_t* aData, std::size_t aCount, std::size_t& aRead) {
        return fPort.Read(aData, aCount, aRead);
    }
    TSerialError SetTimeouts(const TSerialTimeouts& aTimeouts) { return fPort.SetTimeouts(aTimeouts); }
    TSerialError DiscardInput() { return fPort.DiscardInput(); }
    void LineFailed(TSerialError aError) { fTransport.LineFailed(aError); }
    TExchangeClock::time_point Now() const { return TExchangeClock::now(); }
    void SleepFor(TExchangeClock::duration aTime) const { std::this_thread::sleep_for(aTime); }
    void SleepUntil(TExchangeClock::time_point aTime) const { std::this_thread::sleep_until(aTime); }

private:
    TComPortDeviceTransport& fTransport;
    TSerialPort& fPort;
};

TCommandResult TComPortDeviceTransport::SendCommand(TCustomDeviceCommand& aCommand) {
    std::lock_guard<TTurnLock> guard(fLock);
    // After a close the backend holds no handle: nothing touches the old one.
    if (!fPortOpened) return crSerialError;
    TPortLine line(*this);
    TLineExchange<TPortLine> exchange(line, {.fDelayBeforeReadMs = DelayBeforeRead(),
                                             .fReadTimeoutMs = fReadTimeoutMs,
                                             .fBaudRate = fBaudRate,
                                             .fLateAnswerWait = fLateAnswerWait});
    return fFastExchange ? exchange.Fast(aCommand, fLastEnd) : exchange.Classic(aCommand);
}

// Runs within SendCommand, which already holds fLock; taking it again here would wait for ever on
// the thread's own ticket. Errors that do not mean the device is gone leave the port open.
void TComPortDeviceTransport::LineFailed(TSerialError aError) {
    if (!SerialDeviceGone(aError)) return;
    TPortLoss loss;
    // PortName() locks fInfoLock, so the record is filled before that lock is taken below, and
    // before Close, while the port's last error is still that of the failure.
    loss.fPortName = PortName();
    loss.fPortNum = fPortNum;
    loss.fSystemCode = fPort->LastIoCode();
    loss.fSystemText = fPort->LastIoText();
    fPortOpened = false;
    fPort->Close();
    {
        std::lock_guard<std::mutex> infoGuard(fInfoLock);
        fLoss = std::move(loss);
    }
    // Raised after the loss is stored, so the flag does not announce a loss that is not there yet.
    fLossPending = true;
}

std::optional<TPortLoss> TComPortDeviceTransport::TakePortLoss() {
    std::lock_guard<std::mutex> infoGuard(fInfoLock);
    fLossPending = false;
    // Hands the loss over once: a second call returns nothing until another loss.
    return std::exchange(fLoss, std::nullopt);
}

std::int32_t TComPortDeviceTransport::DelayBeforeRead() const {
    // The lower bound depends on the mode of the current opening, so it is applied at each use and
    // not only when the value is set.
    return std::max(fDelayBeforeRead.load(), fFastExchange ? kMinFastDelayBeforeReadMs : kMinDelayBeforeReadMs);
}

void TComPortDeviceTransport::SetDelayBeforeRead(std::int32_t aValue) {
    fDelayBeforeRead = std::max(aValue, kMinFastDelayBeforeReadMs);
}

void TComPortDeviceTransport::SetLateAnswerWait(bool aOn) { fLateAnswerWait = aOn; }

bool TComPortDeviceTransport::FastExchange() const { return fFastExchange; }

std::optional<TLatencyTimer> TComPortDeviceTransport::LatencyTimer() const {
    std::lock_guard<std::mutex> guard(fInfoLock);
    return fLatencyTimer;
}

bool TComPortDeviceTransport::PortOpened() const { return fPortOpened; }

std::int32_t TComPortDeviceTransport::PortNum() const { return fPortNum; }

std::string TComPortDeviceTransport::PortName() const {
    std::lock_guard<std::mutex> guard(fInfoLock);
    return fPortName;
}

TPortOpenError TComPortDeviceTransport::LastOpenError() const {
    std::lock_guard<std::mutex> guard(fInfoLock);
    return fLastOpenError;
}

std::uint32_t TComPortDeviceTransport::BaudRate() const { return fBaudRate; }
