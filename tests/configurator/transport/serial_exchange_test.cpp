// The exchange's steps over a line in virtual time (TVirtualLine): the same
// results as over a port, and every wait of them to the microsecond, which a
// real port cannot show.
#include <chrono>
#include <numeric>
#include <optional>

#include "transport_test_support.h"
#include "virtual_line.h"

namespace {

using namespace std::chrono_literals;
using TBytes = std::vector<std::uint8_t>;
using TTime = TVirtualLine::TTime;

constexpr std::int32_t kDelayMs = 100;     // the classic pause, and the fast answer wait
constexpr std::uint32_t kTimeoutMs = 300;  // the total read timeout
constexpr std::uint32_t kBaudRate = 115200;
// The fast exchange waits for the first byte kDelayMs plus the 5-byte
// request's wire time at 115200 bit/s (434 us), rounded up to 1 ms.
constexpr TTime kFirstByteWait = 101ms;

TBytes Sequence(std::size_t aCount, std::uint8_t aFirst) {
    TBytes bytes(aCount);
    std::iota(bytes.begin(), bytes.end(), aFirst);
    return bytes;
}

// The first family's answer: two head bytes, the second one L, then L - 1.
TBytes Answer(std::uint8_t aLength, std::size_t aRestCount) {
    TBytes bytes{0x68, aLength};
    const TBytes rest = Sequence(aRestCount, 0xA0);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

TBytes Slice(const TBytes& aBytes, std::size_t aFrom, std::size_t aTo) {
    return {aBytes.begin() + static_cast<std::ptrdiff_t>(aFrom), aBytes.begin() + static_cast<std::ptrdiff_t>(aTo)};
}

struct TChunk {
    TTime fAt;
    TBytes fBytes;
};

struct TEnd {
    TCommandResult fResult;
    TTime fAt;           // when the exchange ended
    std::size_t fTaken;  // the device's bytes read by then
};

struct TVirtualCase {
    const char* fName;
    std::vector<TChunk> fChunks;
    std::optional<TTime> fGoneAt;
    TEnd fClassic;
    TEnd fFast;
};

void PrintTo(const TVirtualCase& aCase, std::ostream* aOut) { *aOut << aCase.fName; }

TExchangeSettings Settings() {
    return {.fDelayBeforeReadMs = kDelayMs, .fReadTimeoutMs = kTimeoutMs, .fBaudRate = kBaudRate};
}

const TBytes kAnswer = Answer(5, 4);  // 6 bytes

// The classic exchange starts reading at 100 ms; the fast one reads from the
// request on and gives the first byte until 101 ms.
std::vector<TVirtualCase> VirtualCases() {
    const TBytes tooLong = Answer(0xFF, 254);
    return {
        {"WholeAnswerAtOnce", {{30ms, kAnswer}}, {}, {crOK, 100ms, 6}, {crOK, 30ms, 6}},
        {"SplitWithGapsUnder50ms",
         {{90ms, Slice(kAnswer, 0, 1)}, {130ms, Slice(kAnswer, 1, 4)}, {179ms, Slice(kAnswer, 4, 6)}},
         {},
         {crOK, 179ms, 6},
         {crOK, 179ms, 6}},
        // Only the fast exchange has a first-byte limit of its own.
        {"FirstByteAfterTheAnswerWait", {{120ms, kAnswer}}, {}, {crOK, 120ms, 6}, {crNoAnswer, kFirstByteWait, 0}},
        {"Silence", {}, {}, {crNoAnswer, 400ms, 0}, {crNoAnswer, kFirstByteWait, 0}},
        // Classic: the head read has its first byte at 100 ms and the gap
        // rule ends it 50 ms later; fast: the first byte was a read of its
        // own, and the head's read has only the total timeout.
        {"StopsBeforeTheLengthByte",
         {{30ms, Slice(kAnswer, 0, 1)}},
         {},
         {crNoAnswer, 150ms, 1},
         {crNoAnswer, 330ms, 1}},
        // The rest's read ends 50 ms after its first bytes; a byte due at
        // that very moment is too late.
        {"GapOf50msInTheRest",
         {{30ms, Slice(kAnswer, 0, 2)}, {130ms, Slice(kAnswer, 2, 4)}, {180ms, Slice(kAnswer, 4, 6)}},
         {},
         {crIncorrectAnswer, 180ms, 4},
         {crIncorrectAnswer, 180ms, 4}},
        // The total timeout runs from the start of each read: the classic
        // rest's read begins at 100 ms, the fast one's at 30 ms.
        {"RestLate",
         {{30ms, Slice(kAnswer, 0, 2)}, {350ms, Slice(kAnswer, 2, 6)}},
         {},
         {crOK, 350ms, 6},
         {crIncorrectAnswer, 330ms, 2}},
        // The buffer takes 64 bytes; the rest stays for later.
        {"AnswerLongerThanTheBuffer",
         {{30ms, tooLong}},
         {},
         {crIncorrectAnswer, 100ms, 64},
         {crIncorrectAnswer, 30ms, 64}},
        {"GoneInMidAnswer", {{30ms, Slice(kAnswer, 0, 3)}}, 60ms, {crSerialError, 100ms, 3}, {crSerialError, 60ms, 3}},
        // The fast exchange finds it out when it discards the pending input.
        {"GoneBeforeTheRequest", {}, 0ms, {crSerialError, 0ms, 0}, {crSerialError, 0ms, 0}},
    };
}

class TVirtualExchange : public ::testing::TestWithParam<std::tuple<TVirtualCase, bool>> {};

TEST_P(TVirtualExchange, ResultTimeAndBytesTakenFollowTheScript) {
    const TVirtualCase& c = std::get<0>(GetParam());
    const bool fast = std::get<1>(GetParam());
    const TEnd& expected = fast ? c.fFast : c.fClassic;
    TVirtualLine line(ExchangeTimeouts(kTimeoutMs));
    for (const TChunk& chunk : c.fChunks) line.Arrive(chunk.fAt, chunk.fBytes);
    if (c.fGoneAt) line.GoAway(*c.fGoneAt);

    TTestCommand command(kFirstFamily);
    TLineExchange<TVirtualLine> exchange(line, Settings());
    std::optional<TExchangeEnd> last;
    EXPECT_EQ(fast ? exchange.Fast(command, last) : exchange.Classic(command), expected.fResult);
    EXPECT_EQ(line.Elapsed(), expected.fAt);
    EXPECT_EQ(line.Taken(), expected.fTaken);
    EXPECT_EQ(line.Closed(), expected.fResult == crSerialError) << "the device gone loses the port";
    if (expected.fResult == crOK) {
        EXPECT_EQ(command.ResponseBytes(), kAnswer);
    }
    if (!c.fGoneAt) {
        ASSERT_EQ(line.Writes().size(), 1u);
        EXPECT_EQ(line.Writes()[0].fBytes, command.RequestBytes());
    }
}

INSTANTIATE_TEST_SUITE_P(Script, TVirtualExchange,
                         ::testing::Combine(::testing::ValuesIn(VirtualCases()), ::testing::Bool()),
                         [](const auto& aInfo) {
                             return std::string(std::get<0>(aInfo.param).fName) +
                                    (std::get<1>(aInfo.param) ? "_Fast" : "_Classic");
                         });

// What one exchange leaves on the line is the next one's: the classic
// exchange reads it as its answer, the fast one drops it before its request,
// once the guard has passed.
TEST(TVirtualExchangeSequence, ClassicReadsWhatTheExchangeBeforeLeft) {
    TVirtualLine line(ExchangeTimeouts(kTimeoutMs));
    TBytes stream = Answer(0xFF, 254);
    const TBytes next = Answer(3, 2);
    std::copy(next.begin(), next.end(), stream.begin() + 64);
    line.Arrive(30ms, stream);
    TLineExchange<TVirtualLine> exchange(line, Settings());
    TTestCommand tooLong(kFirstFamily);
    EXPECT_EQ(exchange.Classic(tooLong), crIncorrectAnswer);
    TTestCommand command(kFirstFamily);
    EXPECT_EQ(exchange.Classic(command), crOK);
    EXPECT_EQ(command.ResponseBytes(), next);
    EXPECT_EQ(line.Elapsed(), 200ms) << "two pauses, both answers queued";
}

TEST(TVirtualExchangeSequence, FastWaitsTheGuardAndDropsWhatCameMeanwhile) {
    constexpr std::uint32_t kSlowBaudRate = 9600;
    // Two characters at 9600 bit/s: 20 bits, 2083.3 us, rounded up.
    constexpr TTime kGuard = 2084us;
    TExchangeSettings settings = Settings();
    settings.fBaudRate = kSlowBaudRate;
    const TBytes late = Answer(4, 3);
    const TBytes own = Answer(5, 4);
    TVirtualLine line(ExchangeTimeouts(kTimeoutMs));
    line.Arrive(10ms, kAnswer);
    // Arrives within the guard after the first exchange: dropped.
    line.Arrive(11ms, late);
    line.Arrive(20ms, own);
    TLineExchange<TVirtualLine> exchange(line, settings);
    std::optional<TExchangeEnd> last;
    TTestCommand first(kFirstFamily);
    ASSERT_EQ(exchange.Fast(first, last), crOK);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->fAt.time_since_epoch(), 10ms);
    EXPECT_FALSE(last->fFailed);

    TTestCommand second(kFirstFamily);
    EXPECT_EQ(exchange.Fast(second, last), crOK);
    EXPECT_EQ(second.ResponseBytes(), own);
    ASSERT_EQ(line.Writes().size(), 2u);
    EXPECT_EQ(line.Writes()[1].fAt, 10ms + kGuard);

    // After a failed exchange the next request waits one answer wait more,
    // unless the late answer wait is off.
    TTestCommand silent(kFirstFamily);
    EXPECT_EQ(exchange.Fast(silent, last), crNoAnswer);
    EXPECT_TRUE(last->fFailed);
    const TTime failedAt = line.Elapsed();
    TTestCommand held(kFirstFamily);
    exchange.Fast(held, last);
    EXPECT_EQ(line.Writes().back().fAt, failedAt + std::chrono::milliseconds(kDelayMs));

    settings.fLateAnswerWait = false;
    TLineExchange<TVirtualLine> quick(line, settings);
    const TTime heldEnd = line.Elapsed();
    TTestCommand notHeld(kFirstFamily);
    quick.Fast(notHeld, last);
    EXPECT_EQ(line.Writes().back().fAt, heldEnd + kGuard);
}

}  // namespace
