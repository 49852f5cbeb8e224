#include "com_port_transport.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "serial_port.h"

namespace {

TSerialTimeouts PortTimeouts(std::int32_t aReadTimeoutMs) {
    TSerialTimeouts timeouts;
    timeouts.fReadIntervalMs = TComPortDeviceTransport::kInterByteGapMs;
    timeouts.fReadTotalMultiplierMs = 0;
    timeouts.fReadTotalConstantMs = static_cast<std::uint32_t>(std::max(aReadTimeoutMs, 0));
    timeouts.fWriteTotalMultiplierMs = 0;
    timeouts.fWriteTotalConstantMs = TComPortDeviceTransport::kWriteTimeoutMs;
    return timeouts;
}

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
    fTurn.notify_all();
}

TComPortDeviceTransport::TComPortDeviceTransport() : fPort(std::make_unique<TSerialPort>()) {}

TComPortDeviceTransport::~TComPortDeviceTransport() { ClosePort(); }

bool TComPortDeviceTransport::OpenPort(const std::string& aPortName, std::uint32_t aBaudRate,
                                       std::int32_t aTimeout) {
    const std::string name = CanonicalSerialPortName(aPortName);
    return OpenLocked(name, SerialPortNumberFromName(name), aBaudRate, aTimeout);
}

bool TComPortDeviceTransport::OpenPort(std::int32_t aPortNum, std::uint32_t aBaudRate,
                                       std::int32_t aTimeout) {
    return OpenLocked(SerialPortNameFromNumber(aPortNum), aPortNum, aBaudRate, aTimeout);
}

bool TComPortDeviceTransport::OpenLocked(const std::string& aName, std::int32_t aNumber,
                                         std::uint32_t aBaudRate, std::int32_t aTimeout) {
    std::lock_guard<TTurnLock> guard(fLock);
    TPortOpenError error;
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
    if (aName.empty()) {
        error.fCause = pocMissing;
    } else if (fPort->Open(aName, aBaudRate, PortTimeouts(aTimeout)) != TSerialError::seNone) {
        const TSerialOpenFailure& failure = fPort->LastOpenFailure();
        error.fCause = CauseOf(failure.fError);
        error.fSystemCode = failure.fSystemCode;
        error.fSystemText = failure.fSystemText;
        error.fDeviceGroup = failure.fDeviceGroup;
    }
    {
        std::lock_guard<std::mutex> infoGuard(fInfoLock);
        fLastOpenError = error;
        fLoss.reset();
        fLossPending = false;
    }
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
    if (fPort->GetTimeouts(timeouts) != TSerialError::seNone) return false;
    timeouts.fReadTotalConstantMs = aTimeout;
    return fPort->SetTimeouts(timeouts) == TSerialError::seNone;
}

void TComPortDeviceTransport::GetComPortList(std::vector<std::string>& aItems) const {
    const std::vector<std::string> ports = ListOpenableSerialPorts();
    aItems.insert(aItems.end(), ports.begin(), ports.end());
}

TCommandResult TComPortDeviceTransport::SendCommand(TCustomDeviceCommand& aCommand) {
    std::lock_guard<TTurnLock> guard(fLock);
    // After a close the backend holds no handle: nothing touches the old one.
    if (!fPortOpened) return crSerialError;
    return Exchange(aCommand);
}

TCommandResult TComPortDeviceTransport::Exchange(TCustomDeviceCommand& aCommand) {
    const std::int32_t lenPos = aCommand.ReceiveLenPos();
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

    std::this_thread::sleep_for(std::chrono::milliseconds(fDelayBeforeRead.load()));

    TDataStream& response = aCommand.Response();
    response.SetSize(kResponseBufferSize);
    std::uint8_t* const buffer = response.Memory();

    std::size_t got = 0;
    const TSerialError head = fPort->Read(buffer, static_cast<std::size_t>(headSize), got);
    if (head != TSerialError::seNone) return LineFailed(head);
    if (got < static_cast<std::size_t>(headSize)) return crNoAnswer;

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
            return fPortOpened ? crIncorrectAnswer : crSerialError;
        }
        if (got < toRead) return crIncorrectAnswer;
    }
    if (rest > room) return crIncorrectAnswer;

    response.SetSize(headSize + static_cast<std::int32_t>(rest));
    return crOK;
}

TCommandResult TComPortDeviceTransport::LineFailed(TSerialError aError) {
    if (aError != TSerialError::seIo && aError != TSerialError::seNotFound) return crSerialError;
    TPortLoss loss;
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
    fLossPending = true;
    return crSerialError;
}

std::optional<TPortLoss> TComPortDeviceTransport::TakePortLoss() {
    std::lock_guard<std::mutex> infoGuard(fInfoLock);
    fLossPending = false;
    return std::exchange(fLoss, std::nullopt);
}

std::int32_t TComPortDeviceTransport::DelayBeforeRead() const { return fDelayBeforeRead; }

void TComPortDeviceTransport::SetDelayBeforeRead(std::int32_t aValue) {
    fDelayBeforeRead = std::max(aValue, kMinDelayBeforeReadMs);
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
