// The line engine's port commands: opening, closing and reopening the port
// at another speed, and the loss of the port with its reopening. The queue
// and the sensors' commands are in line_engine.cpp.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "line_engine.h"
#include "line_engine_command.h"
#include "serial_port.h"

// --- Posting ----------------------------------------------------------------

TLineCommandId TLineEngine::OpenPort(const std::string& aPortName, std::uint32_t aBaudRate,
                                     std::int32_t aDelayBeforeReadMs, std::int32_t aReadTimeoutMs) {
    return OpenPort(aPortName, aBaudRate, aDelayBeforeReadMs, aReadTimeoutMs, TPortOptions{});
}

TLineCommandId TLineEngine::OpenPort(std::int32_t aPortNum, std::uint32_t aBaudRate, std::int32_t aDelayBeforeReadMs,
                                     std::int32_t aReadTimeoutMs) {
    return OpenPort(aPortNum, aBaudRate, aDelayBeforeReadMs, aReadTimeoutMs, TPortOptions{});
}

TLineCommandId TLineEngine::OpenPort(const std::string& aPortName, std::uint32_t aBaudRate,
                                     std::int32_t aDelayBeforeReadMs, std::int32_t aReadTimeoutMs,
                                     const TPortOptions& aOptions) {
    return Post({.fKind = lckOpenPort,
                 .fPort = TPortNaming{.fName = aPortName},
                 .fBaudRate = aBaudRate,
                 .fDelayBeforeReadMs = aDelayBeforeReadMs,
                 .fOpenReadTimeoutMs = aReadTimeoutMs,
                 .fPortOptions = aOptions});
}

TLineCommandId TLineEngine::OpenPort(std::int32_t aPortNum, std::uint32_t aBaudRate, std::int32_t aDelayBeforeReadMs,
                                     std::int32_t aReadTimeoutMs, const TPortOptions& aOptions) {
    return Post({.fKind = lckOpenPort,
                 .fPort = TPortNaming{.fByNumber = true, .fNum = aPortNum},
                 .fBaudRate = aBaudRate,
                 .fDelayBeforeReadMs = aDelayBeforeReadMs,
                 .fOpenReadTimeoutMs = aReadTimeoutMs,
                 .fPortOptions = aOptions});
}

TLineCommandId TLineEngine::ClosePort() { return Post({.fKind = lckClosePort}); }

TLineCommandId TLineEngine::ReopenPort(std::uint32_t aBaudRate, std::int32_t aReadTimeoutMs) {
    return Post({.fKind = lckReopenPort, .fBaudRate = aBaudRate, .fOpenReadTimeoutMs = aReadTimeoutMs});
}

// --- Running ----------------------------------------------------------------

void TLineEngine::RunOpenPort(const TCommand& aCommand) {
    // An opening asked for ends the wait for a lost one.
    StopReopening();
    // The delay stays in force even when the port then fails to open.
    fTransport->SetDelayBeforeRead(aCommand.fDelayBeforeReadMs);
    OpenAndReport(aCommand.fPort, aCommand.fBaudRate, aCommand.fOpenReadTimeoutMs, aCommand.fPortOptions);
}

void TLineEngine::OpenAndReport(const TPortNaming& aNaming, std::uint32_t aBaudRate, std::int32_t aReadTimeoutMs,
                                const TPortOptions& aOptions) {
    TPortOpenResult result;
    result.fOpened = aNaming.fByNumber ? fTransport->OpenPort(aNaming.fNum, aBaudRate, aReadTimeoutMs, aOptions)
                                       : fTransport->OpenPort(aNaming.fName, aBaudRate, aReadTimeoutMs, aOptions);
    result.fPortName = fTransport->PortName();
    result.fPortNum = fTransport->PortNum();
    result.fBaudRate = fTransport->BaudRate();
    result.fError = fTransport->LastOpenError();
    if (result.fOpened) {
        // The device's lasting name, where it has one: an adapter that comes
        // back after a loss may get another ttyUSB number.
        const std::string lasting = SerialPortLastingName(result.fPortName);
        fLastOpening =
            TOpening{lasting.empty() ? result.fPortName : lasting, result.fBaudRate, aReadTimeoutMs, aOptions, aNaming};
        result.fLatencyTimer = fTransport->LatencyTimer();
    }
    fListener.PortOpenDone(result);
}

void TLineEngine::StopReopening() {
    std::lock_guard<std::mutex> guard(fLock);
    fNextReopen.reset();
}

void TLineEngine::ReportPortLoss() {
    std::optional<TPortLoss> loss = fTransport->TakePortLoss();
    if (!loss) return;
    TPortLostReport report;
    report.fLoss = std::move(*loss);
    report.fWillReopen = fReopenLost && fLastOpening.has_value();
    if (report.fWillReopen) {
        report.fReopenName = fLastOpening->fName;
        std::lock_guard<std::mutex> guard(fLock);
        fNextReopen = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReopenIntervalMs);
    }
    try {
        fListener.PortLost(report);
    } catch (...) {
        // The line goes on; nothing else is left to tell.
    }
}

void TLineEngine::TryReopen() {
    StopReopening();
    if (!fLastOpening || fTransport->PortOpened()) return;
    if (!fTransport->OpenPort(fLastOpening->fName, fLastOpening->fBaudRate, fLastOpening->fReadTimeoutMs,
                              fLastOpening->fOptions)) {
        // Not back yet: the next try in a while, quietly.
        std::lock_guard<std::mutex> guard(fLock);
        fNextReopen = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReopenIntervalMs);
        return;
    }
    // A reopening at another speed now goes by the name that found it again.
    fLastOpening->fOpenedBy = {false, fLastOpening->fName, 0};
    TPortOpenResult result;
    result.fOpened = true;
    result.fReopened = true;
    result.fPortName = fTransport->PortName();
    result.fPortNum = fTransport->PortNum();
    result.fBaudRate = fTransport->BaudRate();
    result.fError = fTransport->LastOpenError();
    try {
        fListener.PortOpenDone(result);
    } catch (...) {
        // As for a loss: the line goes on.
    }
}

void TLineEngine::RunClosePort() {
    StopReopening();
    TPortCloseResult result;
    result.fWasOpen = fTransport->PortOpened();
    fTransport->ClosePort();
    result.fPortName = fTransport->PortName();
    result.fPortNum = fTransport->PortNum();
    fListener.PortClosed(result);
}

void TLineEngine::RunReopenPort(const TCommand& aCommand) {
    // Taken before the close: the port open now was opened as fLastOpening
    // says (a failed opening leaves it as it was).
    const std::optional<TOpening> opened = fTransport->PortOpened() ? fLastOpening : std::optional<TOpening>{};
    RunClosePort();
    if (!opened) {
        // Nothing to open again, as with an empty port name.
        TPortOpenResult result;
        result.fBaudRate = aCommand.fBaudRate;
        result.fError.fCause = pocMissing;
        fListener.PortOpenDone(result);
        return;
    }
    OpenAndReport(opened->fOpenedBy, aCommand.fBaudRate, aCommand.fOpenReadTimeoutMs, opened->fOptions);
}
