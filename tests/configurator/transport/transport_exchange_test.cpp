// One exchange over a pseudo-terminal, with a scripted sensor on the master.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>
#include <tuple>

#include "transport_test_support.h"

namespace {

using TBytes = std::vector<std::uint8_t>;
using TClock = std::chrono::steady_clock;

// The transport starts reading kTestDelayMs after the request; steps meant to
// arrive while it reads come a little later.
constexpr int kWhileReadingMs = kTestDelayMs + 20;
constexpr int kSmallGapMs = 15;     // well under the 50 ms gap
constexpr int kLongGapMs = 200;     // well over it
constexpr int kLateHangUpMs = 600;  // long after the head was read
// The fast exchange's wait for the first byte in the table below: every
// step meant to come while the classic exchange reads comes well within it.
constexpr int kFastAnswerWaitMs = 1000;

TBytes Sequence(std::size_t aCount, std::uint8_t aFirst = 0) {
    TBytes bytes(aCount);
    std::iota(bytes.begin(), bytes.end(), aFirst);
    return bytes;
}

// A head of aLenPos + 1 bytes ending in aLength, then aRestCount bytes.
TBytes Answer(std::int32_t aLenPos, std::uint8_t aLength, std::size_t aRestCount) {
    TBytes bytes = Sequence(static_cast<std::size_t>(aLenPos), 0x70);
    bytes.push_back(aLength);
    const TBytes rest = Sequence(aRestCount, 0xA0);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

TBytes Slice(const TBytes& aBytes, std::size_t aFrom, std::size_t aTo) {
    return {aBytes.begin() + static_cast<std::ptrdiff_t>(aFrom), aBytes.begin() + static_cast<std::ptrdiff_t>(aTo)};
}

struct TExchangeCase {
    const char* fName;
    TLayout fLayout;
    std::vector<TStep> fSteps;
    TCommandResult fResult;
    TBytes fResponse;  // the answer, checked on crOK
    std::int32_t fReadTimeoutMs = kArriveTimeoutMs;
};

void PrintTo(const TExchangeCase& aCase, std::ostream* aOut) { *aOut << aCase.fName; }

std::vector<TExchangeCase> ExchangeCases() {
    const TBytes first = Answer(1, 5, 4);         // 6 bytes
    const TBytes second = Answer(2, 3, 4);        // 7 bytes
    const TBytes tooLong = Answer(1, 0xFF, 254);  // 256 bytes announced
    std::vector<TStep> byteByByte;
    for (std::size_t i = 0; i < first.size(); ++i)
        byteByByte.push_back({i == 0 ? kWhileReadingMs : kSmallGapMs, {first[i]}});
    return {
        {"WholeAnswerQueuedDuringTheDelay", kFirstFamily, {{0, first}}, crOK, first},
        {"FirstFamilyByteByByte", kFirstFamily, byteByByte, crOK, first},
        {"SecondFamilySplitAcrossHeadAndRest",
         kSecondFamily,
         {{kWhileReadingMs, Slice(second, 0, 2)},
          {kSmallGapMs, Slice(second, 2, 5)},
          {kSmallGapMs, Slice(second, 5, 7)}},
         crOK,
         second},
        {"SecondFamilyLengthZeroLeavesOneByte", kSecondFamily, {{0, Answer(2, 0, 1)}}, crOK, Answer(2, 0, 1)},
        {"FirstFamilyWithoutRest", kFirstFamily, {{0, Answer(1, 1, 0)}}, crOK, Answer(1, 1, 0)},
        // No gap limit before the first byte: only the total timeout counts.
        {"FirstByteLateWithinTotalTimeout", kFirstFamily, {{kTestDelayMs + 500, first}}, crOK, first},
        {"AnswerFillsTheBufferExactly", {63, -5}, {{0, Answer(63, 5, 0)}}, crOK, Answer(63, 5, 0)},

        {"Silence", kFirstFamily, {}, crNoAnswer, {}, 150},
        {"StopsBeforeLengthByte", kSecondFamily, {{kWhileReadingMs, Slice(second, 0, 2)}}, crNoAnswer, {}},

        {"ShortRest", kFirstFamily, {{kWhileReadingMs, Slice(first, 0, 4)}}, crIncorrectAnswer, {}},
        {"GapOver50msInRest",
         kFirstFamily,
         {{kWhileReadingMs, Slice(first, 0, 3)}, {kLongGapMs, Slice(first, 3, 6)}},
         crIncorrectAnswer,
         {}},
        {"RestBelowZero", kFirstFamily, {{0, Answer(1, 0, 0)}}, crIncorrectAnswer, {}},
        {"AnswerLongerThanTheBuffer", kFirstFamily, {{0, tooLong}}, crIncorrectAnswer, {}},
        {"AnswerOneByteLongerThanTheBuffer", {62, -3}, {{0, Answer(62, 5, 2)}}, crIncorrectAnswer, {}},
        // The device gone in mid-answer: the port is lost (transport_loss_test).
        {"HangUpAfterHead", kFirstFamily, {{0, Slice(first, 0, 2)}, {kLateHangUpMs, {}, true}}, crSerialError, {}},

        {"HangUpBeforeAnswer", kFirstFamily, {{0, {}, true}}, crSerialError, {}},
    };
}

// Each stream through the classic exchange and through the fast one: the
// same results and answers.
class TExchangeResults : public TTransportOnPty, public ::testing::WithParamInterface<std::tuple<TExchangeCase, bool>> {
protected:
    void SetUp() override {
        TTransportOnPty::SetUp();
        if (std::get<1>(GetParam())) ReopenFast(kFastAnswerWaitMs);
    }
};

TEST_P(TExchangeResults, ResultAndResponseFollowTheByteStream) {
    const TExchangeCase& c = std::get<0>(GetParam());
    ASSERT_TRUE(fTransport.SetReadTimeout(static_cast<std::uint32_t>(c.fReadTimeoutMs)));
    TTestCommand command(c.fLayout);
    TScriptedPeer peer(fPty, kRequestSize, c.fSteps);

    EXPECT_EQ(fTransport.SendCommand(command), c.fResult);
    EXPECT_EQ(peer.Finish(), command.RequestBytes());
    EXPECT_GE(command.Response().Capacity(), TComPortDeviceTransport::kResponseBufferSize);
    if (c.fResult == crOK) {
        EXPECT_EQ(command.ResponseBytes(), c.fResponse);
        EXPECT_EQ(command.Response().Position(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Stream, TExchangeResults,
                         ::testing::Combine(::testing::ValuesIn(ExchangeCases()), ::testing::Bool()),
                         [](const auto& aInfo) {
                             return std::string(std::get<0>(aInfo.param).fName) +
                                    (std::get<1>(aInfo.param) ? "_Fast" : "_Classic");
                         });

using TExchange = TTransportOnPty;

TEST_F(TExchange, AnswerSplitAtAnyPointIsWhole) {
    const TBytes answer = Answer(2, 3, 4);
    for (std::size_t split = 1; split < answer.size(); ++split) {
        SCOPED_TRACE(split);
        TTestCommand command(kSecondFamily);
        TScriptedPeer peer(
            fPty, kRequestSize,
            {{kWhileReadingMs, Slice(answer, 0, split)}, {kSmallGapMs, Slice(answer, split, answer.size())}});
        EXPECT_EQ(fTransport.SendCommand(command), crOK);
        EXPECT_EQ(command.ResponseBytes(), answer);
    }
}

TEST_F(TExchange, BytesAfterAnExchangeStartTheNextAnswer) {
    const TBytes answer = Answer(1, 3, 2);
    const TBytes late = Answer(1, 4, 3);
    {
        TTestCommand command(kFirstFamily);
        TScriptedPeer peer(fPty, kRequestSize, {{0, answer}});
        ASSERT_EQ(fTransport.SendCommand(command), crOK);
        EXPECT_EQ(command.ResponseBytes(), answer);
    }
    fPty.Write(late);  // after the exchange ended
    TTestCommand command(kFirstFamily);
    TScriptedPeer silent(fPty, kRequestSize, {});
    EXPECT_EQ(fTransport.SendCommand(command), crOK);
    EXPECT_EQ(command.ResponseBytes(), late);
}

// The fast exchange drops what came before its request, where the classic
// one (above) takes it for the answer.
TEST_F(TExchange, FastBytesThatCameBeforeTheRequestAreNotItsAnswer) {
    ReopenFast(kFastAnswerWaitMs);
    const TBytes answer = Answer(1, 3, 2);
    const TBytes late = Answer(1, 4, 3);
    {
        TTestCommand command(kFirstFamily);
        TScriptedPeer peer(fPty, kRequestSize, {{0, answer}});
        ASSERT_EQ(fTransport.SendCommand(command), crOK);
    }
    fPty.Write(late);
    const TBytes own = Answer(1, 5, 4);
    TTestCommand command(kFirstFamily);
    TScriptedPeer peer(fPty, kRequestSize, {{kSmallGapMs, own}});
    EXPECT_EQ(fTransport.SendCommand(command), crOK);
    EXPECT_EQ(command.ResponseBytes(), own);
    EXPECT_EQ(peer.Finish(), command.RequestBytes());
}

// Its answer wait bounds the first byte only; the answer then takes the
// time it needs (gaps under 50 ms), and the exchange ends the moment it is
// in, however long the wait.
TEST_F(TExchange, FastAnswerWaitBoundsTheFirstByteOnly) {
    constexpr int kWaitMs = 300;
    ReopenFast(kWaitMs);
    const TBytes answer = Answer(1, 5, 4);
    {
        TTestCommand tooLate(kFirstFamily);
        TScriptedPeer peer(fPty, kRequestSize, {{kWaitMs + 400, answer}});
        EXPECT_EQ(fTransport.SendCommand(tooLate), crNoAnswer);
    }
    // Begins within the wait, ends well past it.
    const TBytes longer = Answer(1, 12, 11);
    std::vector<TStep> slow{{kWaitMs - 100, {longer[0]}}};
    for (std::size_t i = 1; i < longer.size(); ++i) slow.push_back({kSmallGapMs, {longer[i]}});
    {
        TTestCommand command(kFirstFamily);
        TScriptedPeer peer(fPty, kRequestSize, slow);
        EXPECT_EQ(fTransport.SendCommand(command), crOK);
        EXPECT_EQ(command.ResponseBytes(), longer);
    }

    ReopenFast(20000);
    TTestCommand command(kFirstFamily);
    TScriptedPeer peer(fPty, kRequestSize, {{0, answer}});
    const auto start = TClock::now();
    EXPECT_EQ(fTransport.SendCommand(command), crOK);
    EXPECT_LT(TClock::now() - start, std::chrono::milliseconds(10000)) << "it did not wait out the answer wait";
    EXPECT_EQ(command.ResponseBytes(), answer);
}

// After an exchange that got no answer, the fast exchange holds its next
// request back one answer wait: an answer that comes late meanwhile is
// dropped with the pending input, not taken for the next request's.
TEST_F(TExchange, FastLateAnswerAfterAFailedExchangeIsNotTheNextAnswer) {
    constexpr int kWaitMs = 600;
    ReopenFast(kWaitMs);
    {
        TTestCommand silent(kFirstFamily);
        TScriptedPeer quiet(fPty, kRequestSize, {});
        ASSERT_EQ(fTransport.SendCommand(silent), crNoAnswer);
    }
    const TBytes late = Answer(1, 4, 3);
    const TBytes own = Answer(1, 5, 4);
    std::thread lateSensor([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        fPty.Write(late);  // while the next request is held back
    });
    TTestCommand command(kFirstFamily);
    TScriptedPeer peer(fPty, kRequestSize, {{200, own}});
    EXPECT_EQ(fTransport.SendCommand(command), crOK);
    EXPECT_EQ(command.ResponseBytes(), own);
    lateSensor.join();
}

TEST_F(TExchange, TooLongAnswerIsReadOnlyToTheBufferEnd) {
    // 256 bytes announced; the buffer takes 64 and the rest stays queued,
    // where the next exchange finds an answer of its own at byte 64.
    TBytes stream = Answer(1, 0xFF, 254);
    const TBytes next = Answer(1, 3, 2);
    std::copy(next.begin(), next.end(), stream.begin() + 64);
    {
        TTestCommand command(kFirstFamily);
        TScriptedPeer peer(fPty, kRequestSize, {{0, stream}});
        EXPECT_EQ(fTransport.SendCommand(command), crIncorrectAnswer);
        EXPECT_EQ(command.Response().Capacity(), 64);
    }
    TTestCommand command(kFirstFamily);
    TScriptedPeer silent(fPty, kRequestSize, {});
    EXPECT_EQ(fTransport.SendCommand(command), crOK);
    EXPECT_EQ(command.ResponseBytes(), next);
}

TEST_F(TExchange, LengthByteOutsideTheBufferSendsNothing) {
    for (std::int32_t lenPos : {64, 200, -1}) {
        SCOPED_TRACE(lenPos);
        TTestCommand command({lenPos, 0});
        EXPECT_EQ(fTransport.SendCommand(command), crInternalError);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fPty.Pending().empty());
}

TEST_F(TExchange, WaitsTheDelayAndTheTotalTimeoutEvenWhenSignalled) {
    // Signals interrupt poll() and the delay's sleep; the waits must resume
    // with the time that is left, neither ending early nor stalling.
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: every wait sees EINTR
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    constexpr std::int32_t kTimeoutMs = 300;
    ASSERT_TRUE(fTransport.SetReadTimeout(kTimeoutMs));
    const TBytes answer = Answer(1, 5, 4);
    std::atomic<bool> done{false};
    TCommandResult silentResult = crOK;
    TCommandResult answeredResult = crNoAnswer;
    TClock::duration silentTook{};
    TBytes answered;
    std::thread exchanges([&] {
        TTestCommand silent(kFirstFamily);
        TScriptedPeer quiet(fPty, kRequestSize, {});
        const auto start = TClock::now();
        silentResult = fTransport.SendCommand(silent);
        silentTook = TClock::now() - start;
        quiet.Finish();

        TTestCommand command(kFirstFamily);
        TScriptedPeer peer(fPty, kRequestSize,
                           {{kWhileReadingMs, Slice(answer, 0, 3)}, {kSmallGapMs, Slice(answer, 3, 6)}});
        answeredResult = fTransport.SendCommand(command);
        answered = command.ResponseBytes();
        done = true;
    });
    const pthread_t target = exchanges.native_handle();
    while (!done) {
        ::pthread_kill(target, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    exchanges.join();
    ::sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ(silentResult, crNoAnswer);
    EXPECT_GE(silentTook, std::chrono::milliseconds(kTestDelayMs + kTimeoutMs));
    EXPECT_EQ(answeredResult, crOK);
    EXPECT_EQ(answered, answer);
}

}  // namespace
