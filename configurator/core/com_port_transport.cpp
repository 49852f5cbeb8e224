/*
 * Carries one command at a time over a serial port. Opening, closing, timeout changes and
 * exchanges all take fLock, and the private helpers rely on their caller holding it. SendCommand
 * runs Exchange, or ExchangeFast when the port was opened with fFastExchange; both write the
 * request and leave the end of the answer to ReadAnswer, which learns its length from the length
 * byte. An I/O error that shows the device is gone goes through LineFailed, which closes the port
 * and keeps a loss for TakePortLoss. Name, errors and loss have their own fInfoLock, so reading
 * them does not wait for an exchange.
 */
#include "com_port_transport.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "serial_port.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr const char* kSysClassTtyDir = "/sys/class/tty";
constexpr std::int64_t kBitsPerCharacter = 10;  // start, eight data bits, stop

// Both multipliers are zero, so the limits hold for a whole read or write, however many bytes it
// asks for.
TSerialTimeouts PortTimeouts(std::uint32_t aReadTimeoutMs) {
    TSerialTimeouts timeouts;
    timeouts.fReadIntervalMs = TComPortDeviceTransport::kInterByteGapMs;
    timeouts.fReadTotalMultiplierMs = 0;
    timeouts.fReadTotalConstantMs = aReadTimeoutMs;
    timeouts.fWriteTotalMultiplierMs = 0;
    timeouts.fWriteTotalConstantMs = TComPortDeviceTransport::kWriteTimeoutMs;
    return timeouts;
}

// How long aCount characters take on the wire at aBaudRate, rounded up.
std::chrono::microseconds WireTime(std::int64_t aCount, std::uint32_t aBaudRate) {
    // A rate of 0 counts as 1, which keeps the division defined.
    const std::int64_t baudRate = std::max<std::uint32_t>(aBaudRate, 1);
    // Adding baudRate - 1 rounds up: 8 characters at 9600 baud are 80,000,000 / 9600 = 8333.3,
    // which gives 8334 microseconds.
    return std::chrono::microseconds((aCount * kBitsPerCharacter * 1'000'000 + baudRate - 1) / baudRate);
}

TPortOpenCause CauseOf(TSerialError aError) {
    switch (aError) {
    case TSerialError::seNone: return pocNone;
    case TSerialError::seNotFound: return pocMissing;
    case TSerialError::seBusy: return pocBusy;
    case TSerialError::seNoAccess: return pocNoPermission;
    case TSerialError::seNotSerial: return pocNotSerial;
    case TSerialError::seSettingsRefused: return pocSpeedRefused;
    // These have no cause of their own; the system code and text that OpenLocked copies tell them
    // apart.
    case TSerialError::seIo:
    case TSerialError::seNotOpen:
    case TSerialError::seOther: break;
    }
    return pocOther;
}

}  // namespace

void TComPortDeviceTransport::TTurnLock::lock() {
    std::unique_lock<std::mutex> guard(fMutex);
    // The number drawn under fMutex fixes the caller's place in the queue, whichever thread the
    // system wakes first.
    const std::uint64_t ticket = fNextTicket++;
    fTurn.wait(guard, [&] { return fServing == ticket; });
}

void TComPortDeviceTransport::TTurnLock::unlock() {
    {
        std::lock_guard<std::mutex> guard(fMutex);
        ++fServing;
    }
    // Each waiter waits for its own number, so all must wake: a single wake-up could reach one
    // whose turn has not come, and the next in line would sleep on.
    fTurn.notify_all();
}

TComPortDeviceTransport::TComPortDeviceTransport() : fPort(std::make_unique<TSerialPort>()) {}

TComPortDeviceTransport::~TComPortDeviceTransport() { ClosePort(); }

bool TComPortDeviceTransport::OpenPort(const std::string& aPortName, std::uint32_t aBaudRate,
                                       std::int32_t aTimeout) {
    return OpenPort(aPortName, aBaudRate, aTimeout, TPortOptions{});
}

bool TComPortDeviceTransport::OpenPort(std::int32_t aPortNum, std::uint32_t aBaudRate,
                                       std::int32_t aTimeout) {
    return OpenPort(aPortNum, aBaudRate, aTimeout, TPortOptions{});
}

bool TComPortDeviceTransport::OpenPort(const std::string& aPortName, std::uint32_t aBaudRate,
                                       std::int32_t aTimeout, const TPortOptions& aOptions) {
    // The number is derived from the canonical name, so different spellings of one port give the
    // same PortNum.
    const std::string name = CanonicalSerialPortName(aPortName);
    return OpenLocked(name, SerialPortNumberFromName(name), aBaudRate, aTimeout, aOptions);
}

bool TComPortDeviceTransport::OpenPort(std::int32_t aPortNum, std::uint32_t aBaudRate,
                                       std::int32_t aTimeout, const TPortOptions& aOptions) {
    return OpenLocked(SerialPortNameFromNumber(aPortNum), aPortNum, aBaudRate, aTimeout, aOptions);
}

bool TComPortDeviceTransport::OpenLocked(const std::string& aName, std::int32_t aNumber,
                                         std::uint32_t aBaudRate, std::int32_t aTimeout,
                                         const TPortOptions& aOptions) {
    std::lock_guard<TTurnLock> guard(fLock);
    TPortOpenError error;
    // Leaves before any property of the open port changes; only the last error is replaced.
    if (fPortOpened) {
        error.fCause = pocAlreadyOpen;
        // fInfoLock is taken inside fLock, never the other way round; the reverse order could
        // deadlock.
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
    // Clamped before the cast: -1 would otherwise become a timeout of 4294967295 ms.
    const auto readTimeoutMs = static_cast<std::uint32_t>(std::max(aTimeout, 0));
    if (aName.empty()) {
        error.fCause = pocMissing;
    } else if (fPort->Open(aName, aBaudRate, PortTimeouts(readTimeoutMs)) != TSerialError::seNone) {
        const TSerialOpenFailure& failure = fPort->LastOpenFailure();
        error.fCause = CauseOf(failure.fError);
        error.fSystemCode = failure.fSystemCode;
        error.fSystemText = failure.fSystemText;
        error.fDeviceGroup = failure.fDeviceGroup;
    }
    std::optional<TLatencyTimer> latencyTimer;
    if (error.fCause == pocNone && aOptions.fFastExchange) {
        // A newly opened line has no earlier exchange to keep away from, so its first request goes
        // out at once. The late-answer wait is switched on again here, so a
        // SetLateAnswerWait(false) has to come after the open.
        fReadTimeoutMs = readTimeoutMs;
        fHaveLastEnd = false;
        fLateAnswerWait = true;
        // Asked first: some drivers lower their latency timer for it (FTDI
        // to 1 ms), and the timer read after it is what the line gets.
        fPort->RequestLowLatency();
        TLatencyTimer timer;
        if (ReadSerialLatencyTimer(aName,
                                   aOptions.fSysClassTtyDir.empty() ? kSysClassTtyDir : aOptions.fSysClassTtyDir,
                                   timer.fMs, timer.fPath))
            latencyTimer = timer;
    }
    {
        // Runs for a failed open too: a loss left from the previous port is dropped, and a latency
        // timer read earlier gives way to an empty value.
        std::lock_guard<std::mutex> infoGuard(fInfoLock);
        fLastOpenError = error;
        fLoss.reset();
        fLossPending = false;
        fLatencyTimer = latencyTimer;
    }
    // Set last, so a thread that sees the port open also finds its error, loss and latency timer
    // up to date.
    fPortOpened = error.fCause == pocNone;
    return fPortOpened;
}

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
    // The present timeouts are read first so that the gap and write limits stay as they are.
    if (fPort->GetTimeouts(timeouts) != TSerialError::seNone) return false;
    timeouts.fReadTotalConstantMs = aTimeout;
    if (fPort->SetTimeouts(timeouts) != TSerialError::seNone) return false;
    // ExchangeFast sets the port's timeouts anew from this copy; without it the next fast exchange
    // would bring the old value back.
    fReadTimeoutMs = aTimeout;
    return true;
}

void TComPortDeviceTransport::GetComPortList(std::vector<std::string>& aItems) const {
    const std::vector<std::string> ports = ListOpenableSerialPorts();
    aItems.insert(aItems.end(), ports.begin(), ports.end());
}

TCommandResult TComPortDeviceTransport::SendCommand(TCustomDeviceCommand& aCommand) {
    std::lock_guard<TTurnLock> guard(fLock);
    // After a close the backend holds no handle: nothing touches the old one.
    if (!fPortOpened) return crSerialError;
    if (!fFastExchange) return Exchange(aCommand);
    const TCommandResult result = ExchangeFast(aCommand);
    fLastEnd = TClock::now();
    fHaveLastEnd = true;
    // After these two results bytes of the answer may still be on their way, so WaitForQuietLine
    // holds the next request back longer.
    fLastFailed = result == crNoAnswer || result == crIncorrectAnswer;
    return result;
}

TCommandResult TComPortDeviceTransport::Exchange(TCustomDeviceCommand& aCommand) {
    const std::int32_t lenPos = aCommand.ReceiveLenPos();
    // The head includes the length byte itself: a position of 2 makes a head of 3 bytes.
    const std::int32_t headSize = lenPos + 1;
    // The length byte must lie inside the buffer the answer is read into.
    if (lenPos < 0 || headSize > kResponseBufferSize) return crInternalError;

    TDataStream& request = aCommand.Request();
    std::size_t written = 0;
    if (request.Size() > 0) {
        const TSerialError wrote =
            fPort->Write(request.Memory(), static_cast<std::size_t>(request.Size()), written);
        if (wrote != TSerialError::seNone) return LineFailed(wrote);
    }

    // The read timeout starts only after this sleep, so a silent sensor costs both: 500 ms of
    // delay and a 200 ms timeout make 700 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(DelayBeforeRead()));

    // ReadAnswer writes through the raw buffer pointer, so the full size must be there before it
    // runs.
    aCommand.Response().SetSize(kResponseBufferSize);
    return ReadAnswer(aCommand, 0);
}

// Uses the delay as a limit for the first byte instead of sleeping through it, so a quick answer
// is taken as soon as it comes.
TCommandResult TComPortDeviceTransport::ExchangeFast(TCustomDeviceCommand& aCommand) {
    const std::int32_t lenPos = aCommand.ReceiveLenPos();
    if (lenPos < 0 || lenPos + 1 > kResponseBufferSize) return crInternalError;

    // Waiting comes before the flush, so a late answer that arrives meanwhile is thrown away with
    // the rest.
    WaitForQuietLine();
    // Whatever came before the request is not its answer.
    // Flushing is the first thing to fail on a device that went away since
    // the last exchange.
    if (const TSerialError flushed = fPort->DiscardInput(); flushed != TSerialError::seNone)
        return LineFailed(flushed);
    TDataStream& request = aCommand.Request();
    std::size_t written = 0;
    if (request.Size() > 0) {
        const TSerialError wrote =
            fPort->Write(request.Memory(), static_cast<std::size_t>(request.Size()), written);
        if (wrote != TSerialError::seNone) return LineFailed(wrote);
    }

    TDataStream& response = aCommand.Response();
    response.SetSize(kResponseBufferSize);
    // The first byte within the answer wait, counted from when the request
    // has left the wire (the write returns when the driver has the bytes).
    const auto wireMs = std::chrono::ceil<std::chrono::milliseconds>(WireTime(request.Size(), fBaudRate)).count();
    TSerialTimeouts firstByte = PortTimeouts(fReadTimeoutMs);
    // With a delay of 500 ms, an 8-byte request at 9600 baud takes 8.334 ms, rounded up to 9, and
    // the limit becomes 509 ms.
    firstByte.fReadTotalConstantMs = static_cast<std::uint32_t>(DelayBeforeRead() + wireMs);
    if (fPort->SetTimeouts(firstByte) != TSerialError::seNone) return crSerialError;
    std::size_t got = 0;
    // One byte only, so that the long limit covers just the silence before the answer.
    const TSerialError readError = fPort->Read(response.Memory(), 1, got);
    if (readError != TSerialError::seNone) return LineFailed(readError);
    // Restored before the check for silence, so that both ways out leave the port with its usual
    // timeouts.
    if (fPort->SetTimeouts(PortTimeouts(fReadTimeoutMs)) != TSerialError::seNone) return crSerialError;
    if (got == 0) return crNoAnswer;
    return ReadAnswer(aCommand, 1);
}

void TComPortDeviceTransport::WaitForQuietLine() const {
    if (!fHaveLastEnd) return;
    auto quiet = std::chrono::duration_cast<TClock::duration>(WireTime(kGuardCharacters, fBaudRate));
    // A failed exchange may be followed by its answer, so the pause grows to the full answer wait
    // unless that is switched off.
    if (fLastFailed && fLateAnswerWait)
        quiet = std::max<TClock::duration>(quiet, std::chrono::milliseconds(DelayBeforeRead()));
    // Counted from the end of the last exchange: time the caller has already spent counts, and a
    // moment that has passed means no sleep.
    std::this_thread::sleep_until(fLastEnd + quiet);
}

// aHave is the number of head bytes already in the buffer. The caller has checked ReceiveLenPos
// and sized the response to kResponseBufferSize.
TCommandResult TComPortDeviceTransport::ReadAnswer(TCustomDeviceCommand& aCommand, std::size_t aHave) {
    const std::int32_t lenPos = aCommand.ReceiveLenPos();
    const std::int32_t headSize = lenPos + 1;
    std::uint8_t* const buffer = aCommand.Response().Memory();

    std::size_t got = 0;
    // Zero when the length byte comes first and was already read; then nothing is read here and
    // the check for a short head passes.
    const auto headLeft = static_cast<std::size_t>(headSize) - aHave;
    if (headLeft > 0) {
        const TSerialError head = fPort->Read(buffer + aHave, headLeft, got);
        if (head != TSerialError::seNone) return LineFailed(head);
    }
    if (got < headLeft) return crNoAnswer;

    // With a length byte of 5 and a ReceiveLenRest of 2, 7 bytes follow; after a 3-byte head the
    // answer is 10 bytes long.
    const std::int64_t rest =
        static_cast<std::int64_t>(buffer[lenPos]) + aCommand.ReceiveLenRest();
    if (rest < 0) return crIncorrectAnswer;
    // Never past the buffer: an answer too long for it is read up to the
    // buffer's end and rejected.
    const std::int64_t room = kResponseBufferSize - headSize;
    const auto toRead = static_cast<std::size_t>(std::min(rest, room));
    if (toRead > 0) {
        const TSerialError tail = fPort->Read(buffer + headSize, toRead, got);
        if (tail != TSerialError::seNone) {
            // A device gone in mid-answer loses the port as at any other time.
            LineFailed(tail);
            // LineFailed clears fPortOpened only when the device is gone; after another read error
            // the port stays open and just this answer is bad.
            return fPortOpened ? crIncorrectAnswer : crSerialError;
        }
        if (got < toRead) return crIncorrectAnswer;
    }
    if (rest > room) return crIncorrectAnswer;

    aCommand.Response().SetSize(headSize + static_cast<std::int32_t>(rest));
    return crOK;
}

TCommandResult TComPortDeviceTransport::LineFailed(TSerialError aError) {
    // Other errors fail the exchange but leave the port open and record no loss.
    if (aError != TSerialError::seIo && aError != TSerialError::seNotFound) return crSerialError;
    TPortLoss loss;
    // PortName takes fInfoLock itself, so the loss is filled in before that lock is taken below;
    // std::mutex cannot be locked twice by one thread.
    loss.fPortName = PortName();
    loss.fPortNum = fPortNum;
    // Code and text are fetched before Close, while they still describe the failed read or write.
    loss.fSystemCode = fPort->LastIoCode();
    loss.fSystemText = fPort->LastIoText();
    fPortOpened = false;
    fPort->Close();
    {
        std::lock_guard<std::mutex> infoGuard(fInfoLock);
        fLoss = std::move(loss);
    }
    // Raised after fLoss is stored, so a thread that sees it finds the loss in place.
    fLossPending = true;
    return crSerialError;
}

std::optional<TPortLoss> TComPortDeviceTransport::TakePortLoss() {
    std::lock_guard<std::mutex> infoGuard(fInfoLock);
    fLossPending = false;
    // Empties fLoss as it hands it over, so a second call gets nothing until another loss.
    return std::exchange(fLoss, std::nullopt);
}

std::int32_t TComPortDeviceTransport::DelayBeforeRead() const {
    // The floor depends on the mode and is applied on reading, so a stored value below 100 counts
    // as 100 in a plain exchange.
    return std::max(fDelayBeforeRead.load(), fFastExchange ? kMinFastDelayBeforeReadMs : kMinDelayBeforeReadMs);
}

void TComPortDeviceTransport::SetDelayBeforeRead(std::int32_t aValue) {
    // Raised only to the fast minimum, because the value may be set before an open decides the
    // mode.
    fDelayBeforeRead = std::max(aValue, kMinFastDelayBeforeReadMs);
}

void TComPortDeviceTransport::SetLateAnswerWait(bool aOn) { fLateAnswerWait = aOn; }

bool TComPortDeviceTransport::FastExchange() const { return fFastExchange; }

// Empty when the port was opened without fFastExchange or its timer could not be read.
std::optional<TLatencyTimer> TComPortDeviceTransport::LatencyTimer() const {
    std::lock_guard<std::mutex> guard(fInfoLock);
    return fLatencyTimer;
}

bool TComPortDeviceTransport::PortOpened() const { return fPortOpened; }

std::int32_t TComPortDeviceTransport::PortNum() const { return fPortNum; }

// Returns a copy made under the lock, since an open on another thread may rewrite the string.
std::string TComPortDeviceTransport::PortName() const {
    std::lock_guard<std::mutex> guard(fInfoLock);
    return fPortName;
}

TPortOpenError TComPortDeviceTransport::LastOpenError() const {
    std::lock_guard<std::mutex> guard(fInfoLock);
    return fLastOpenError;
}

std::uint32_t TComPortDeviceTransport::BaudRate() const { return fBaudRate; }
