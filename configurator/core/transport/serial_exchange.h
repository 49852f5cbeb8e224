// The steps of one exchange (exchange_rules.h tells them and their results)
// apart from the port and the clock they run on. The transport runs them
// over its serial port and the steady clock; tests and the fuzz target run
// them over a scripted line in virtual time, where an exchange takes no real
// time at all.
//
// A line (TLine) offers TSerialPort's calls with their meaning, the clock,
// and what to do about a failed read, write or discard:
//   TSerialError Write(const std::uint8_t* aData, std::size_t aCount, std::size_t& aWritten);
//   TSerialError Read(std::uint8_t* aData, std::size_t aCount, std::size_t& aRead);
//   TSerialError SetTimeouts(const TSerialTimeouts& aTimeouts);
//   TSerialError DiscardInput();
//   void LineFailed(TSerialError aError);  // a read, write or discard failed: the
//                                          // transport loses the port when the
//                                          // error says the device is gone
//   TExchangeClock::time_point Now();
//   void SleepFor(TExchangeClock::duration aTime);
//   void SleepUntil(TExchangeClock::time_point aTime);
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "device_command.h"
#include "exchange_rules.h"
#include "serial_port.h"

// The steps over one line with the settings of one exchange; the transport
// makes one per exchange, under its lock.
template <class TLine>
class TLineExchange {
public:
    TLineExchange(TLine& aLine, const TExchangeSettings& aSettings) : fLine(aLine), fSettings(aSettings) {}

    // The classic exchange.
    TCommandResult Classic(TCustomDeviceCommand& aCommand);
    // The fast exchange: its guard runs from aLast, the end of the fast
    // exchange before (none after an opening), which it then sets to its own.
    TCommandResult Fast(TCustomDeviceCommand& aCommand, std::optional<TExchangeEnd>& aLast);

private:
    TCommandResult FastSteps(TCustomDeviceCommand& aCommand, const std::optional<TExchangeEnd>& aLast);
    // Writes the request, if it has any bytes; false when the write failed
    // (the line has been told; the exchange ends with crSerialError).
    bool WriteRequest(TCustomDeviceCommand& aCommand);
    // Reads the answer behind its first aHave bytes (already in the buffer).
    TCommandResult ReadAnswer(TCustomDeviceCommand& aCommand, std::size_t aHave);
    // The fast exchange: waits out the guard (or the late answer wait).
    void WaitForQuietLine(const std::optional<TExchangeEnd>& aLast);

    TLine& fLine;
    const TExchangeSettings fSettings;
};

template <class TLine>
TCommandResult TLineExchange<TLine>::Classic(TCustomDeviceCommand& aCommand) {
    constexpr std::int32_t kBufferSize = kExchangeResponseBufferSize;
    const std::int32_t lenPos = aCommand.ReceiveLenPos();
    const std::int32_t headSize = lenPos + 1;
    // The length byte must lie inside the buffer the answer is read into.
    if (lenPos < 0 || headSize > kBufferSize) return crInternalError;

    if (!WriteRequest(aCommand)) return crSerialError;

    fLine.SleepFor(std::chrono::milliseconds(fSettings.fDelayBeforeReadMs));

    aCommand.Response().SetSize(kBufferSize);
    return ReadAnswer(aCommand, 0);
}

template <class TLine>
TCommandResult TLineExchange<TLine>::Fast(TCustomDeviceCommand& aCommand, std::optional<TExchangeEnd>& aLast) {
    const TCommandResult result = FastSteps(aCommand, aLast);
    aLast = TExchangeEnd{fLine.Now(), result == crNoAnswer || result == crIncorrectAnswer};
    return result;
}

template <class TLine>
TCommandResult TLineExchange<TLine>::FastSteps(TCustomDeviceCommand& aCommand,
                                               const std::optional<TExchangeEnd>& aLast) {
    constexpr std::int32_t kBufferSize = kExchangeResponseBufferSize;
    const std::int32_t lenPos = aCommand.ReceiveLenPos();
    if (lenPos < 0 || lenPos + 1 > kBufferSize) return crInternalError;

    WaitForQuietLine(aLast);
    // Whatever came before the request is not its answer. A device that went
    // away since the exchange before shows here first.
    const TSerialError discarded = fLine.DiscardInput();
    if (discarded != TSerialError::seNone) {
        fLine.LineFailed(discarded);
        return crSerialError;
    }
    if (!WriteRequest(aCommand)) return crSerialError;

    const TDataStream& request = aCommand.Request();
    TDataStream& response = aCommand.Response();
    response.SetSize(kBufferSize);
    // The first byte within the answer wait, counted from when the request
    // has left the wire (the write returns when the driver has the bytes).
    const auto wireMs =
        std::chrono::ceil<std::chrono::milliseconds>(WireTime(request.Size(), fSettings.fBaudRate)).count();
    TSerialTimeouts firstByte = ExchangeTimeouts(fSettings.fReadTimeoutMs);
    firstByte.fReadTotalConstantMs = static_cast<std::uint32_t>(fSettings.fDelayBeforeReadMs + wireMs);
    if (fLine.SetTimeouts(firstByte) != TSerialError::seNone) return crSerialError;
    std::size_t got = 0;
    const TSerialError readError = fLine.Read(response.Memory(), 1, got);
    if (readError != TSerialError::seNone) {
        fLine.LineFailed(readError);
        return crSerialError;
    }
    if (fLine.SetTimeouts(ExchangeTimeouts(fSettings.fReadTimeoutMs)) != TSerialError::seNone) return crSerialError;
    if (got == 0) return crNoAnswer;
    return ReadAnswer(aCommand, 1);
}

template <class TLine>
bool TLineExchange<TLine>::WriteRequest(TCustomDeviceCommand& aCommand) {
    const TDataStream& request = aCommand.Request();
    if (request.Size() == 0) return true;
    std::size_t written = 0;  // a write that timed out has not failed
    const TSerialError wrote = fLine.Write(request.Memory(), static_cast<std::size_t>(request.Size()), written);
    if (wrote == TSerialError::seNone) return true;
    fLine.LineFailed(wrote);
    return false;
}

template <class TLine>
void TLineExchange<TLine>::WaitForQuietLine(const std::optional<TExchangeEnd>& aLast) {
    if (!aLast) return;
    auto quiet =
        std::chrono::duration_cast<TExchangeClock::duration>(WireTime(kExchangeGuardCharacters, fSettings.fBaudRate));
    if (aLast->fFailed && fSettings.fLateAnswerWait)
        quiet = std::max<TExchangeClock::duration>(quiet, std::chrono::milliseconds(fSettings.fDelayBeforeReadMs));
    fLine.SleepUntil(aLast->fAt + quiet);
}

template <class TLine>
TCommandResult TLineExchange<TLine>::ReadAnswer(TCustomDeviceCommand& aCommand, std::size_t aHave) {
    constexpr std::int32_t kBufferSize = kExchangeResponseBufferSize;
    const std::int32_t lenPos = aCommand.ReceiveLenPos();
    const std::int32_t headSize = lenPos + 1;
    std::uint8_t* const buffer = aCommand.Response().Memory();

    std::size_t got = 0;
    const auto headLeft = static_cast<std::size_t>(headSize) - aHave;
    if (headLeft > 0) {
        const TSerialError head = fLine.Read(buffer + aHave, headLeft, got);
        if (head != TSerialError::seNone) {
            fLine.LineFailed(head);
            return crSerialError;
        }
    }
    if (got < headLeft) return crNoAnswer;

    const std::int64_t rest = static_cast<std::int64_t>(buffer[lenPos]) + aCommand.ReceiveLenRest();
    if (rest < 0) return crIncorrectAnswer;
    // Never past the buffer: an answer too long for it is read up to the
    // buffer's end and rejected.
    const std::int64_t room = kBufferSize - headSize;
    const auto toRead = static_cast<std::size_t>(std::min(rest, room));
    if (toRead > 0) {
        const TSerialError tail = fLine.Read(buffer + headSize, toRead, got);
        if (tail != TSerialError::seNone) {
            // A device gone in mid-answer loses the port as at any other time.
            fLine.LineFailed(tail);
            return SerialDeviceGone(tail) ? crSerialError : crIncorrectAnswer;
        }
        if (got < toRead) return crIncorrectAnswer;
    }
    if (rest > room) return crIncorrectAnswer;

    aCommand.Response().SetSize(headSize + static_cast<std::int32_t>(rest));
    return crOK;
}
