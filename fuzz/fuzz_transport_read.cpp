// libFuzzer target: the transport's exchange (serial_exchange.h) over a line
// in virtual time (TVirtualLine), classic and fast. The device's answer
// bytes arrive in chunks with gaps between them, and the device may go away;
// a few exchanges run one after the other over the same line. Each
// exchange's result, its answer, where it ended in time, how many of the
// device's bytes it took and whether it lost the port are checked against a
// model worked out straight from the script by the rules in
// exchange_rules.h:
//   - a read takes the stream's bytes in order; byte i is in when it has
//     arrived before the read's total timeout ran out (counted from the
//     read's start) and, after the read's first byte, before 50 ms passed
//     since the byte before it came in; a read that needs a byte the device
//     never sends fails once the device is gone, unless a deadline came
//     first;
//   - crOK exactly when the head came within the first read and the whole
//     announced rest within the second, and then the answer is the stream
//     from where the exchange began to read, never longer than 64 bytes;
//   - the bytes an exchange leaves unread are the next one's (classic), or
//     are dropped before its request, after the guard (fast);
//   - the device gone before or during an exchange loses the port.
//
// Input: six bytes of settings, then chunks. Settings: the length byte's
// place (-1 ... 64), the rest's offset from the length (signed), the
// delay/answer wait (5 + 4n ms; the classic exchange's floor is 100), the
// total read timeout (8n ms; 0 only when the device goes away, so that no
// wait lasts for ever), the line speed and the late answer wait and the
// number of exchanges (bits 0-1, 2, 3-4), and the request's length (low four
// bits). A chunk: a control byte (bits 0-4: its length; bits 5-6: the gap's
// unit, 1, 4, 16 or 64 ms; bit 7: the device goes away right after it and
// the script ends), a byte with the gap before it in that unit, and its bytes.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "serial_exchange.h"
#include "tests/configurator/transport/virtual_line.h"

namespace {

using TBytes = std::vector<std::uint8_t>;
using TMicroseconds = std::int64_t;  // the model's time, since the line began

constexpr TMicroseconds kMs = 1000;
constexpr TMicroseconds kGap = kExchangeInterByteGapMs * kMs;
constexpr std::int32_t kBuffer = kExchangeResponseBufferSize;

struct TScript {
    TBytes fStream;
    std::vector<TMicroseconds> fAt;  // per byte
    std::optional<TMicroseconds> fGoneAt;
};

struct TInput {
    std::int32_t fLenPos = 0;
    std::int32_t fLenRest = 0;
    std::int32_t fDelayMs = 0;
    std::uint32_t fReadTimeoutMs = 0;
    std::uint32_t fBaudRate = 9600;
    bool fLateAnswerWait = true;
    int fExchanges = 1;
    TBytes fRequest;
    TScript fScript;
};

std::optional<TInput> Decode(const std::uint8_t* aData, std::size_t aSize) {
    if (aSize < 6) return std::nullopt;
    static constexpr std::uint32_t kBaudRates[] = {9600, 115200, 1200, 19200};
    TInput input;
    input.fLenPos = aData[0] % 66 - 1;
    input.fLenRest = static_cast<std::int8_t>(aData[1]);
    input.fDelayMs = 5 + 4 * aData[2];
    input.fReadTimeoutMs = 8u * aData[3];
    input.fBaudRate = kBaudRates[aData[4] & 0x03];
    input.fLateAnswerWait = (aData[4] & 0x04) == 0;
    input.fExchanges = 1 + ((aData[4] >> 3) & 0x03);
    for (std::uint8_t i = 0; i < (aData[5] & 0x0F); ++i) input.fRequest.push_back(static_cast<std::uint8_t>(0x68 + i));

    TMicroseconds at = 0;
    std::size_t pos = 6;
    while (pos + 2 <= aSize && !input.fScript.fGoneAt) {
        const std::uint8_t control = aData[pos];
        const TMicroseconds unit = TMicroseconds{1} << (2 * ((control >> 5) & 0x03));
        at += aData[pos + 1] * unit * kMs;
        pos += 2;
        const std::size_t length = std::min<std::size_t>(control & 0x1F, aSize - pos);
        input.fScript.fStream.insert(input.fScript.fStream.end(), aData + pos, aData + pos + length);
        input.fScript.fAt.insert(input.fScript.fAt.end(), length, at);
        pos += length;
        if (control & 0x80) input.fScript.fGoneAt = at;
    }
    if (input.fReadTimeoutMs == 0 && !input.fScript.fGoneAt) input.fReadTimeoutMs = 1;
    return input;
}

// One read as the rules have it: aCount bytes from aFrom, begun at aStart
// with a total timeout of aTotalMs (0: none).
struct TReadEnd {
    std::size_t fTaken = 0;
    TMicroseconds fAt = 0;  // when it ended
    bool fFailed = false;   // the device was gone
};

TReadEnd ModelRead(const TScript& aScript, std::size_t aFrom, TMicroseconds aStart, std::size_t aCount,
                   std::uint32_t aTotalMs) {
    const std::optional<TMicroseconds> total =
        aTotalMs == 0 ? std::nullopt : std::optional<TMicroseconds>(aStart + aTotalMs * kMs);
    TReadEnd end;
    end.fAt = aStart;
    std::optional<TMicroseconds> last;  // when the byte before came in
    for (std::size_t i = aFrom; end.fTaken < aCount; ++i) {
        std::optional<TMicroseconds> deadline = total;
        if (last && (!deadline || *last + kGap < *deadline)) deadline = *last + kGap;
        if (i >= aScript.fStream.size()) {
            // The device sends no more. Unless it went away first, the read
            // waits for its deadline (there is one: see Decode).
            if (!aScript.fGoneAt) {
                end.fAt = *deadline;
                return end;
            }
            const TMicroseconds noticed = std::max(end.fAt, *aScript.fGoneAt);
            if (deadline && noticed >= *deadline) {
                end.fAt = *deadline;
            } else {
                end.fAt = noticed;
                end.fFailed = true;
            }
            return end;
        }
        const TMicroseconds in = std::max(aScript.fAt[i], aStart);
        if (deadline && in >= *deadline) {
            end.fAt = *deadline;
            return end;
        }
        ++end.fTaken;
        end.fAt = in;
        last = in;
    }
    return end;
}

// What one exchange should come to, and the model's line afterwards.
struct TModel {
    TMicroseconds fNow = 0;
    std::size_t fNext = 0;  // the first byte nobody took yet
    bool fLost = false;
    std::optional<std::pair<TMicroseconds, bool>> fLastEnd;  // fast: when, and whether it failed
};

struct TOutcome {
    TCommandResult fResult = crOK;
    std::size_t fAnswerFrom = 0;  // crOK: where in the stream the answer begins
    std::int32_t fAnswerSize = 0;
    std::optional<TMicroseconds> fWroteAt;
};

bool GoneBy(const TScript& aScript, TMicroseconds aAt) { return aScript.fGoneAt && aAt >= *aScript.fGoneAt; }

// The head and the rest, from aModel.fNext on with aHave bytes of the answer
// taken already.
TCommandResult ModelAnswer(const TInput& aInput, TModel& aModel, std::size_t aAnswerFrom, std::size_t aHave,
                           TOutcome& aOutcome) {
    const TScript& script = aInput.fScript;
    const std::size_t headSize = static_cast<std::size_t>(aInput.fLenPos) + 1;
    if (headSize > aHave) {
        const TReadEnd head = ModelRead(script, aModel.fNext, aModel.fNow, headSize - aHave, aInput.fReadTimeoutMs);
        aModel.fNext += head.fTaken;
        aModel.fNow = head.fAt;
        if (head.fFailed) {
            aModel.fLost = true;
            return crSerialError;
        }
        if (head.fTaken < headSize - aHave) return crNoAnswer;
    }
    const std::int64_t rest = std::int64_t{script.fStream[aAnswerFrom + headSize - 1]} + aInput.fLenRest;
    if (rest < 0) return crIncorrectAnswer;
    const std::int64_t room = kBuffer - static_cast<std::int64_t>(headSize);
    const auto toRead = static_cast<std::size_t>(std::min(rest, room));
    if (toRead > 0) {
        const TReadEnd tail = ModelRead(script, aModel.fNext, aModel.fNow, toRead, aInput.fReadTimeoutMs);
        aModel.fNext += tail.fTaken;
        aModel.fNow = tail.fAt;
        if (tail.fFailed) {
            aModel.fLost = true;
            return crSerialError;
        }
        if (tail.fTaken < toRead) return crIncorrectAnswer;
    }
    if (rest > room) return crIncorrectAnswer;
    aOutcome.fAnswerFrom = aAnswerFrom;
    aOutcome.fAnswerSize = static_cast<std::int32_t>(headSize + static_cast<std::size_t>(rest));
    return crOK;
}

TOutcome ModelClassic(const TInput& aInput, TModel& aModel) {
    TOutcome outcome;
    if (aInput.fLenPos < 0 || aInput.fLenPos + 1 > kBuffer) {
        outcome.fResult = crInternalError;
        return outcome;
    }
    if (!aInput.fRequest.empty()) {
        if (GoneBy(aInput.fScript, aModel.fNow)) {
            aModel.fLost = true;
            outcome.fResult = crSerialError;
            return outcome;
        }
        outcome.fWroteAt = aModel.fNow;
    }
    aModel.fNow += std::max(aInput.fDelayMs, kExchangeMinDelayBeforeReadMs) * kMs;
    outcome.fResult = ModelAnswer(aInput, aModel, aModel.fNext, 0, outcome);
    return outcome;
}

TOutcome ModelFast(const TInput& aInput, TModel& aModel) {
    TOutcome outcome;
    const TScript& script = aInput.fScript;
    const TMicroseconds waitMs = std::max(aInput.fDelayMs, kExchangeMinFastDelayBeforeReadMs);
    auto body = [&]() -> TCommandResult {
        if (aInput.fLenPos < 0 || aInput.fLenPos + 1 > kBuffer) return crInternalError;
        if (aModel.fLastEnd) {
            // The guard: two characters at the line speed, or one answer
            // wait after a failed exchange.
            TMicroseconds quiet = (kExchangeGuardCharacters * 10 * 1'000'000 + aInput.fBaudRate - 1) / aInput.fBaudRate;
            if (aModel.fLastEnd->second && aInput.fLateAnswerWait) quiet = std::max(quiet, waitMs * kMs);
            aModel.fNow = std::max(aModel.fNow, aModel.fLastEnd->first + quiet);
        }
        // A device gone by now is found out before the request.
        if (GoneBy(script, aModel.fNow)) {
            aModel.fLost = true;
            return crSerialError;
        }
        while (aModel.fNext < script.fStream.size() && script.fAt[aModel.fNext] <= aModel.fNow) ++aModel.fNext;
        if (!aInput.fRequest.empty()) outcome.fWroteAt = aModel.fNow;
        // The first byte within the answer wait plus the request's wire time
        // in whole milliseconds.
        const std::int64_t wireBits = static_cast<std::int64_t>(aInput.fRequest.size()) * 10;
        const std::int64_t wireMs = (wireBits * 1000 + aInput.fBaudRate - 1) / aInput.fBaudRate;
        const std::size_t answerFrom = aModel.fNext;
        const TReadEnd first =
            ModelRead(script, aModel.fNext, aModel.fNow, 1, static_cast<std::uint32_t>(waitMs + wireMs));
        aModel.fNext += first.fTaken;
        aModel.fNow = first.fAt;
        if (first.fFailed) {
            aModel.fLost = true;
            return crSerialError;
        }
        if (first.fTaken == 0) return crNoAnswer;
        return ModelAnswer(aInput, aModel, answerFrom, 1, outcome);
    };
    outcome.fResult = body();
    aModel.fLastEnd = {aModel.fNow, outcome.fResult == crNoAnswer || outcome.fResult == crIncorrectAnswer};
    return outcome;
}

class TFuzzCommand : public TCustomDeviceCommand {
public:
    TFuzzCommand(const TInput& aInput) {
        fReceiveLenPos = aInput.fLenPos;
        fReceiveLenRest = aInput.fLenRest;
        for (std::uint8_t byte : aInput.fRequest) fRequest.WriteByte(byte);
    }
};

TMicroseconds Micros(TVirtualLine::TTime aTime) {
    return std::chrono::duration_cast<std::chrono::microseconds>(aTime).count();
}

void Run(const TInput& aInput, bool aFast) {
    TVirtualLine line(ExchangeTimeouts(aInput.fReadTimeoutMs));
    const TScript& script = aInput.fScript;
    for (std::size_t at = 0; at < script.fStream.size();) {
        std::size_t end = at;
        while (end < script.fStream.size() && script.fAt[end] == script.fAt[at]) ++end;
        line.Arrive(std::chrono::microseconds(script.fAt[at]), TBytes(&script.fStream[at], &script.fStream[0] + end));
        at = end;
    }
    if (script.fGoneAt) line.GoAway(std::chrono::microseconds(*script.fGoneAt));

    TExchangeSettings settings;
    settings.fDelayBeforeReadMs =
        std::max(aInput.fDelayMs, aFast ? kExchangeMinFastDelayBeforeReadMs : kExchangeMinDelayBeforeReadMs);
    settings.fReadTimeoutMs = aInput.fReadTimeoutMs;
    settings.fBaudRate = aInput.fBaudRate;
    settings.fLateAnswerWait = aInput.fLateAnswerWait;
    std::optional<TExchangeEnd> lastEnd;
    TModel model;
    for (int i = 0; i < aInput.fExchanges && !model.fLost; ++i) {
        TFuzzCommand command(aInput);
        const std::size_t writes = line.Writes().size();
        TLineExchange<TVirtualLine> exchange(line, settings);
        const TCommandResult result = aFast ? exchange.Fast(command, lastEnd) : exchange.Classic(command);
        const TOutcome expected = aFast ? ModelFast(aInput, model) : ModelClassic(aInput, model);

        auto check = [&](bool aHolds, const char* aWhat) {
            if (aHolds) return;
            std::fprintf(stderr,
                         "fuzz_transport_read: %s exchange %d: %s (result %d, the script's %d; ended at %lld us, "
                         "the script's %lld; took %zu bytes, the script's %zu)\n",
                         aFast ? "fast" : "classic", i + 1, aWhat, result, expected.fResult,
                         static_cast<long long>(Micros(line.Elapsed())), static_cast<long long>(model.fNow),
                         line.Taken(), model.fNext);
            __builtin_trap();
        };
        check(result == expected.fResult, "the result is not the one the script calls for");
        check(Micros(line.Elapsed()) == model.fNow, "the exchange ended at another time");
        check(line.Taken() == model.fNext, "the exchange took another number of the device's bytes");
        check(line.Closed() == model.fLost, "the port was lost, or not lost, against the script");
        check(line.Writes().size() == writes + (expected.fWroteAt ? 1 : 0),
              "the request went out a wrong number of times");
        if (expected.fWroteAt) {
            check(line.Writes().back().fBytes == aInput.fRequest, "the request went out changed");
            check(Micros(line.Writes().back().fAt) == *expected.fWroteAt, "the request went out at another time");
        }
        const TDataStream& response = command.Response();
        check(response.Size() <= kBuffer, "the response is longer than the buffer");
        if (result == crOK) {
            check(response.Size() == expected.fAnswerSize, "the answer has another length");
            check(std::equal(response.Memory(), response.Memory() + response.Size(),
                             script.fStream.begin() + static_cast<std::ptrdiff_t>(expected.fAnswerFrom)),
                  "the answer is not the stream's bytes");
        }
        if (aFast) check(lastEnd && Micros(lastEnd->fAt.time_since_epoch()) == model.fNow, "the fast end is not kept");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
    const std::optional<TInput> input = Decode(aData, aSize);
    if (!input) return 0;
    Run(*input, false);
    Run(*input, true);
    return 0;
}
