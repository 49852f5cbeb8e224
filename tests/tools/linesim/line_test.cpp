// The simulated line through its pseudo-terminal, with hand-built requests.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <memory>
#include <tuple>

#include "linesim.h"
#include "options.h"
#include "raw_client.h"

namespace linesim::test {
namespace {

// Runs a simulated line inside the test process and talks to it as a serial client would,
// comparing raw request bytes with raw answer bytes. StartLine has to come first in a fixture
// test, because Client and Find use the line it creates. A sensor's position in the list given to
// StartLine is the index that Freeze, AddFault and Sensor take afterwards. Answers travel through
// the pseudo-terminal, while the request log, counters and settings are read from the line object
// itself. Where no answer shows how far the line has got, the tests use its Wait functions before
// reading that state.
class LinesimLine : public ::testing::Test {
protected:
    // Replaces the line of an earlier call, if there was one. Sensors given without a speed listen
    // at 9600, which is also what Client opens with.
    void StartLine(const std::vector<TSensorConfig>& aSensors) {
        fLine = std::make_unique<TLineSim>(aSensors);
        fLine->Start();
    }

    TRawClient Client(std::uint32_t aBaudRate = 9600) { return TRawClient(fLine->ClientPath(), aBaudRate); }

    // The fallback to 0 lets a test run on after the failed expectation instead of reading an
    // empty optional; the failure is already recorded by then.
    std::size_t Find(TSensorFamily aFamily, std::uint8_t aAddress) {
        const auto index = fLine->FindSensor(aFamily, aAddress);
        EXPECT_TRUE(index.has_value());
        return index.value_or(0);
    }

    // The fixture outlives the test body, so clients that are locals of a test close their end
    // before the line is destroyed.
    std::unique_ptr<TLineSim> fLine;
};

struct TExchange {
    TBytes fRequest;
    TBytes fAnswer;
};

// The length of the expected answer decides how many bytes are read. An answer that is too long
// would therefore pass the first check, and the quiet check after it catches the surplus. It also
// keeps leftovers out of the next exchange.
void ExpectAnswers(TRawClient& aClient, const std::vector<TExchange>& aExchanges) {
    for (const TExchange& exchange : aExchanges) {
        EXPECT_EQ(aClient.Exchange(exchange.fRequest, exchange.fAnswer.size()), exchange.fAnswer);
        EXPECT_TRUE(aClient.ReadUntilQuiet(50ms).empty());
    }
}

// The last byte is the sum of the bytes after the start byte: 04 + 01 + 1F = 24, and for address 5
// it is 28. The answer to this request has the same bytes as the request when the sensor's own
// address was used.
const TBytes kRT40AddressTo1{0x77, 0x04, 0x01, 0x1F, 0x24};
const TBytes kRT40AddressTo5{0x77, 0x04, 0x05, 0x1F, 0x28};
const TBytes kRT40Answer1{0x77, 0x04, 0x01, 0x1F, 0x24};
const TBytes kRT40Answer5{0x77, 0x04, 0x05, 0x1F, 0x28};

TEST_F(LinesimLine, AnswersTheFirstFamilyByteForByte) {
    StartLine({{sfRT40, 7}});
    // Frozen values are given as angle X, angle Y, then the two temperatures. Without freezing,
    // the angles would drift and no exact bytes could be expected.
    fLine->Freeze(0, {-12.3456, 5.0025, 25.0, -3.5});
    TRawClient client = Client();
    // The first request goes to address 00 and is answered with the sensor's real address 07.
    // Checksums keep only the low byte: the temperature answer sums to 25F and ends in 5F.
    ExpectAnswers(client, {
                              {{0x77, 0x04, 0x00, 0x1F, 0x23}, {0x77, 0x04, 0x07, 0x1F, 0x2A}},
                              {{0x77, 0x04, 0x07, 0x1F, 0x2A}, {0x77, 0x04, 0x07, 0x1F, 0x2A}},
                              {{0x77, 0x04, 0x07, 0x01, 0x0C}, {0x77, 0x08, 0x07, 0x01, 0x10, 0x12, 0x34, 0x56, 0xBC}},
                              {{0x77, 0x04, 0x07, 0x02, 0x0D}, {0x77, 0x08, 0x07, 0x02, 0x00, 0x05, 0x00, 0x25, 0x3B}},
                              {{0x68, 0x04, 0x07, 0x23, 0x2E},
                               {0x68, 0x0C, 0x07, 0x23, 0x41, 0xC8, 0x00, 0x00, 0xC0, 0x60, 0x00, 0x00, 0x5F}},
                              {{0x77, 0x04, 0x07, 0x0D, 0x18}, {0x77, 0x05, 0x07, 0x0D, 0x00, 0x19}},
                              {{0x77, 0x04, 0x07, 0x0A, 0x15}, {0x77, 0x05, 0x07, 0x0A, 0x00, 0x16}},
                          });
}

TEST_F(LinesimLine, AnswersTheSecondFamilyByteForByte) {
    StartLine({{sfZLT, 1}});
    // At scale 4 the angle 1.2345 becomes 12345, which is 00 00 30 39, and its negative is FF FF
    // CF C7. The temperature 25 is sent as 25 + 50 = 75, or 4B.
    fLine->Freeze(0, {1.2345, -1.2345, 25.0, 0.0});
    TRawClient client = Client();
    // This family's checksum starts at the fourth byte, so the address is not part of it: the
    // requests to 01 and to 00 both end in AF + 02 = B1.
    ExpectAnswers(
        client,
        {
            {{0xA1, 0x01, 0x04, 0xAF, 0x00, 0x00, 0x02, 0xB1}, {0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x02, 0x04}},
            {{0xA1, 0x00, 0x04, 0xAF, 0x00, 0x00, 0x02, 0xB1}, {0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x02, 0x04}},
            {{0xA1, 0x01, 0x04, 0xAF, 0x00, 0x00, 0x04, 0xB3},
             {0xA1, 0xAF, 0x09, 0x01, 0x01, 0x00, 0x04, 0x04, 0x00, 0x00, 0x30, 0x39, 0x73}},
            {{0xA1, 0x01, 0x04, 0xAF, 0x00, 0x00, 0x05, 0xB4},
             {0xA1, 0xAF, 0x09, 0x01, 0x01, 0x00, 0x05, 0x04, 0xFF, 0xFF, 0xCF, 0xC7, 0x9F}},
            {{0xA1, 0x01, 0x04, 0xAF, 0x00, 0x00, 0x0B, 0xBA}, {0xA1, 0xAF, 0x05, 0x01, 0x01, 0x00, 0x0B, 0x4B, 0x58}},
            {{0xA1, 0x01, 0x05, 0xAF, 0x00, 0x00, 0x0A, 0x0C, 0xC5}, {0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x0A, 0x0C}},
        });
    // The last request carried 0C, and the value is already in the stored settings although no
    // save command was sent.
    EXPECT_EQ(fLine->Sensor(0).fStored.fFilterConstant, 12);
}

// "set" on the control channel tilts and warms a sensor while the line runs:
// a frozen one answers exactly the new values, a drifting one drifts around
// them; what is not given stays, and a refused command changes nothing.
TEST_F(LinesimLine, ASetCommandChangesWhatASensorAnswersWhileTheLineRuns) {
    StartLine({{sfRT40, 7}, {sfZLT, 1}});
    // Just the first sensor is frozen. The second keeps drifting, so its angle is checked with a
    // tolerance further down.
    fLine->Freeze(0, {-12.3456, 5.0025, 25.0, -3.5});
    TRawClient client = Client();
    const TBytes rt40X{0x77, 0x04, 0x07, 0x01, 0x0C};
    const TBytes rt40Y{0x77, 0x04, 0x07, 0x02, 0x0D};
    const TBytes rt40Temp{0x68, 0x04, 0x07, 0x23, 0x2E};
    const TBytes zltX{0xA1, 0x01, 0x04, 0xAF, 0x00, 0x00, 0x04, 0xB3};
    const TBytes zltTemp{0xA1, 0x01, 0x04, 0xAF, 0x00, 0x00, 0x0B, 0xBA};
    // Angle Y is not touched by a successful command in this test, so the same answer is expected
    // after the accepted commands and again after the refused ones.
    const TBytes rt40YAnswer{0x77, 0x08, 0x07, 0x02, 0x00, 0x05, 0x00, 0x25, 0x3B};
    // The second family's angle: scale 4, a big-endian signed mantissa.
    const auto zltAngle = [](const TBytes& aAnswer) {
        // NaN fails both the less-than and the near comparison, so a short or missing answer shows
        // up as a failed expectation and no byte beyond its end is read.
        if (aAnswer.size() != 13) return std::nan("");
        // The bytes are joined as unsigned values and converted to signed at the end, so a set top
        // bit becomes a negative mantissa: FF FF CF C7 gives -12345, or -1.2345 degrees.
        const auto mantissa =
            static_cast<std::int32_t>(std::uint32_t{aAnswer[8]} << 24 | std::uint32_t{aAnswer[9]} << 16 |
                                      std::uint32_t{aAnswer[10]} << 8 | aAnswer[11]);
        return mantissa / 1e4;
    };
    // Before it is set, the drifting angle stays near zero. This makes sure that the later -75.25
    // comes from the command.
    EXPECT_LT(std::abs(zltAngle(client.Exchange(zltX, 13))), 6.0);

    // Only the second temperature is given, so the combined temperature answer must still start
    // with 25.0 (41 C8 00 00) and then carry -20.0 (C1 A0 00 00).
    EXPECT_EQ(ApplyControl(*fLine, "set rt40:7 angle-x=30.5 temp2=-20"), "ok");
    EXPECT_EQ(ApplyControl(*fLine, "set zlt:1 angle-x=-75.25 temp1=60"), "ok");
    ExpectAnswers(client,
                  {
                      {rt40X, {0x77, 0x08, 0x07, 0x01, 0x00, 0x30, 0x50, 0x00, 0x90}},
                      {rt40Y, rt40YAnswer},
                      {rt40Temp, {0x68, 0x0C, 0x07, 0x23, 0x41, 0xC8, 0x00, 0x00, 0xC1, 0xA0, 0x00, 0x00, 0xA0}},
                      {zltTemp, {0xA1, 0xAF, 0x05, 0x01, 0x01, 0x00, 0x0B, 0x6E, 0x7B}},
                  });
    // The tolerance leaves room for the drift, which goes on around the new centre.
    EXPECT_NEAR(zltAngle(client.Exchange(zltX, 13)), -75.25, 0.06);

    // These name an absent sensor, an angle out of range, no value at all, and a valid angle Y
    // followed by an unknown key.
    for (const char* refused :
         {"set zlt:2 angle-x=1", "set rt40:7 angle-x=91", "set rt40:7", "set rt40:7 angle-y=1 tilt=2"}) {
        EXPECT_TRUE(ApplyControl(*fLine, refused).starts_with("error: ")) << refused;
    }
    // The last refused command contained a valid angle-y=1. Had it been applied in part, angle Y
    // would now read 1 instead of 5.0025.
    ExpectAnswers(client, {{rt40Y, rt40YAnswer}});
}

TEST_F(LinesimLine, AddressChangeHoldsUntilAPowerCycleUnlessSaved) {
    StartLine({{sfRT40, 1}, {sfZLT, 1}});
    TRawClient client = Client();
    const TBytes setRT40To5{0x77, 0x05, 0x01, 0x0F, 0x05, 0x1A};
    const TBytes saveAt5{0x77, 0x04, 0x05, 0x0A, 0x13};

    // The confirmation still comes from address 1, with status 00; the new address counts from the
    // next request on.
    EXPECT_EQ(client.Exchange(setRT40To5, 6), (TBytes{0x77, 0x05, 0x01, 0x0F, 0x00, 0x15}));
    // Nobody is at address 1 any more, so the test writes the request and then expects kSilence to
    // pass without a byte.
    client.Write(kRT40AddressTo1);
    EXPECT_TRUE(client.Read(1, kSilence).empty());
    EXPECT_EQ(client.Exchange(kRT40AddressTo5, 5), kRT40Answer5);
    // A power cycle puts the stored settings back in force. The address was not saved, so the
    // sensor is at 1 again.
    fLine->PowerCycle();
    EXPECT_EQ(client.Exchange(kRT40AddressTo1, 5), kRT40Answer1);

    // The sensor has to be moved again after the power cycle. The save request then goes to
    // address 5, because that is where it listens by now.
    client.Exchange(setRT40To5, 6);
    EXPECT_EQ(client.Exchange(saveAt5, 6), (TBytes{0x77, 0x05, 0x05, 0x0A, 0x00, 0x14}));
    fLine->PowerCycle();
    EXPECT_EQ(client.Exchange(kRT40AddressTo5, 5), kRT40Answer5);
    EXPECT_FALSE(fLine->FindSensor(sfRT40, 1));

    // The second family stores at once.
    const TBytes setZLTTo5{0xA1, 0x01, 0x05, 0xAF, 0x00, 0x00, 0x01, 0x05, 0xB5};
    EXPECT_EQ(client.Exchange(setZLTTo5, 8), (TBytes{0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x01, 0x03}));
    fLine->PowerCycle();
    // No save was sent to this sensor, yet it is found at 5 after losing power.
    EXPECT_EQ(fLine->Sensor(Find(sfZLT, 5)).fWorking.fAddress, 5);
}

TEST_F(LinesimLine, ASensorHearsOnlyAtItsOwnSpeedAndChangesSpeedAfterAnswering) {
    StartLine({{sfRT40, 1, 19200}, {sfZLT, 3, 11400}});
    {
        // The inner scope closes this client before the one at 19200 opens the line.
        TRawClient client = Client(9600);
        client.Write(kRT40AddressTo1);
        EXPECT_TRUE(client.Read(1, kSilence).empty());
        // The log holds requests that no sensor heard as well. Waiting for the entry makes sure
        // that back() has something to return.
        ASSERT_TRUE(fLine->WaitForRequests(1, {}, kArrive));
        const TRequestRecord record = fLine->Requests().back();
        EXPECT_EQ(record.fLineBaudRate, 9600u);
        EXPECT_TRUE(record.fHeardBy.empty());
    }
    TRawClient client = Client(19200);
    EXPECT_EQ(client.Exchange(kRT40AddressTo1, 5), kRT40Answer1);
    // To 9600: answered at 19200, then heard at 9600 only.
    EXPECT_EQ(client.Exchange({0x77, 0x05, 0x01, 0x0B, 0x02, 0x13}, 6), (TBytes{0x77, 0x05, 0x01, 0x0B, 0x00, 0x11}));
    // The client is still at 19200 while the sensor has moved to 9600, so the request that worked
    // a moment ago now meets silence.
    client.Write(kRT40AddressTo1);
    EXPECT_TRUE(client.Read(1, kSilence).empty());
    client.SetSpeed(9600);
    EXPECT_EQ(client.Exchange(kRT40AddressTo1, 5), kRT40Answer1);

    // A speed that has no Bxxx constant.
    client.SetSpeed(11400);
    EXPECT_EQ(client.Exchange({0xA1, 0x03, 0x04, 0xAF, 0x00, 0x00, 0x02, 0xB1}, 8),
              (TBytes{0xA1, 0xAF, 0x04, 0x03, 0x01, 0x00, 0x02, 0x06}));
}

TEST_F(LinesimLine, AddressZeroReachesEverySensorOfTheFamilyAndTheirAnswersCollide) {
    // The two sensors of the first family get indices 0 and 1, which are the numbers expected in
    // fAnsweredBy below.
    StartLine({{sfRT40, 7}, {sfRT40, 12}, {sfZLT, 7}});
    TRawClient client = Client();
    // 77 04 07 1F 2A | 77 04 0C 1F 2F: the checksum no longer fits (04+0F+1F = 32).
    EXPECT_EQ(client.Exchange({0x77, 0x04, 0x00, 0x1F, 0x23}, 5), (TBytes{0x77, 0x04, 0x0F, 0x1F, 0x2F}));
    // Both answers occupy the same five byte times, so five merged bytes arrive and not ten: 07 |
    // 0C gives 0F and 2A | 2F gives 2F.
    EXPECT_TRUE(client.ReadUntilQuiet(100ms).empty());
    // Both sensors count as having answered, even though the client could read neither answer.
    EXPECT_EQ(fLine->Requests().back().fAnsweredBy, (std::vector<std::size_t>{0, 1}));
    // The one sensor of the other family answers alone, cleanly.
    EXPECT_EQ(client.Exchange({0xA1, 0x00, 0x04, 0xAF, 0x00, 0x00, 0x02, 0xB1}, 8),
              (TBytes{0xA1, 0xAF, 0x04, 0x07, 0x01, 0x00, 0x02, 0x0A}));
}

TEST_F(LinesimLine, FaultsHitTheirSensorAndCommandOnly) {
    StartLine({{sfRT40, 1}, {sfRT40, 2}});
    // Both sensors hold the same values, so their answers differ only in the address and the
    // checksum.
    fLine->Freeze(0, {1.5, -2.25, 24.0, 24.5});
    fLine->Freeze(1, {1.5, -2.25, 24.0, 24.5});
    TRawClient client = Client();
    const TBytes angleX{0x77, 0x04, 0x01, 0x01, 0x06};
    // 1.5 degrees is packed as 00 01 50 00; the -2.25 of angle Y has 10 in the sign byte and then
    // 02 25 00.
    const TBytes answerX{0x77, 0x08, 0x01, 0x01, 0x00, 0x01, 0x50, 0x00, 0x5B};
    const TBytes angleY{0x77, 0x04, 0x01, 0x02, 0x07};
    const TBytes answerY{0x77, 0x08, 0x01, 0x02, 0x10, 0x02, 0x25, 0x00, 0x42};
    const TBytes angleXAt2{0x77, 0x04, 0x02, 0x01, 0x07};

    struct TCase {
        const char* fName;
        TFault fFault;
        std::function<void()> fCheck;  // after angleX was written
    };
    const auto startOf = [](const TBytes& aBytes, std::size_t aCount) {
        return TBytes(aBytes.begin(), aBytes.begin() + static_cast<std::ptrdiff_t>(aCount));
    };
    // Declared outside the table because the checks capture it by reference. The loop sets it anew
    // for each case before the check runs.
    TClock::time_point sent;
    const TCase cases[] = {
        {"silent", {fkSilent}, [&] { EXPECT_TRUE(client.Read(1, kSilence).empty()); }},
        {"bad checksum",
         {fkBadChecksum},
         [&] {
             // The fault is expected to raise the checksum by one, from 5B to 5C, and leave the
             // rest alone.
             TBytes bad = answerX;
             ++bad.back();
             EXPECT_EQ(client.Read(9), bad);
         }},
        {"cut",
         {.fKind = fkCut, .fValue = 4},
         [&] {
             EXPECT_EQ(client.Read(4), startOf(answerX, 4));
             EXPECT_TRUE(client.ReadUntilQuiet(100ms).empty());
         }},
        {"stray",
         {.fKind = fkStray, .fValue = 2},
         [&] {
             TBytes stray{0x00, 0xFF};
             stray.insert(stray.end(), answerX.begin(), answerX.end());
             EXPECT_EQ(client.Read(11), stray);
         }},
        {"delay",
         {.fKind = fkDelay, .fValue = 150},
         [&] {
             EXPECT_EQ(client.Read(9), answerX);
             EXPECT_GE(TClock::now() - sent, 150ms);
         }},
        {"late",
         {.fKind = fkLate, .fValue = 500},
         [&] {
             // The silence check only works while kSilence is shorter than the 500 ms of the
             // fault. The answer must then still arrive whole.
             EXPECT_TRUE(client.Read(1, kSilence).empty());
             EXPECT_EQ(client.Read(9), answerX);
             EXPECT_GE(TClock::now() - sent, 500ms);
         }},
        {"split",
         {.fKind = fkSplit, .fValue = 60, .fValue2 = 4},
         [&] {
             TBytes bytes;
             // Nine bytes in groups of four make 4 + 4 + 1. The byte at index 4 thus follows one
             // gap of 60 ms and the byte at index 8 follows two.
             const auto times = client.ReadTimed(9, bytes);
             // A failed ASSERT leaves only this lambda, so the loop still clears the fault and
             // goes on to the next case. It also guards the indexing of the times below.
             ASSERT_EQ(bytes, answerX);
             EXPECT_GE(times[4] - sent, 60ms);
             EXPECT_GE(times[8] - sent, 120ms);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fName);
        TFault fault = c.fFault;
        fault.fCommand = scGetAngleX;
        fLine->AddFault(0, fault);
        // These two exchanges run while the fault is active, and they must not use it up or be
        // changed by it.
        EXPECT_EQ(client.Exchange(angleY, 9), answerY);     // another command of the sensor
        EXPECT_EQ(client.Exchange(angleXAt2, 9)[2], 0x02);  // another sensor, same command
        // Taken before the write, so that the measured time covers the whole delay and the lower
        // bounds hold.
        sent = TClock::now();
        client.Write(angleX);
        c.fCheck();
        fLine->ClearFaults(0);
        // A cut or damaged answer may leave something behind. Waiting for idleness and then
        // draining the client lets the next case start with an empty line.
        ASSERT_TRUE(fLine->WaitIdle(kArrive));
        client.ReadUntilQuiet(50ms);
        EXPECT_EQ(client.Exchange(angleX, 9), answerX);  // cleared
    }

    // A silenced request never reached the sensor; a counted fault wears off.
    EXPECT_EQ(fLine->Sensor(0).fHeard[scGetAngleX], 2 * std::size(cases) - 1);
    fLine->AddFault(0, {.fKind = fkSilent, .fTimes = 1});
    client.Write(angleX);
    EXPECT_TRUE(client.Read(1, kSilence).empty());
    // A fault limited to one use removes itself from the list, so no ClearFaults is needed before
    // the next exchange.
    EXPECT_TRUE(fLine->Sensor(0).fFaults.empty());
    EXPECT_EQ(client.Exchange(angleX, 9), answerX);

    // A fault may let its first requests by: angle Y passes it untouched,
    // the first angle X is answered, the second is not.
    fLine->AddFault(0, {.fKind = fkSilent, .fCommand = scGetAngleX, .fTimes = 1, .fAfter = 1});
    EXPECT_EQ(client.Exchange(angleY, 9), answerY);
    EXPECT_EQ(client.Exchange(angleX, 9), answerX);
    client.Write(angleX);
    EXPECT_TRUE(client.Read(1, kSilence).empty());
    EXPECT_TRUE(fLine->Sensor(0).fFaults.empty());
    EXPECT_EQ(client.Exchange(angleX, 9), answerX);
}

// A request is heard when it has crossed the wire, the answer starts the
// sensor's turnaround later and takes its own wire time.
TEST_F(LinesimLine, RequestTurnaroundAndAnswerTakeTheirTime) {
    constexpr std::chrono::milliseconds kTurnaround{40};
    StartLine({{sfRT40, 1}, {.fFamily = sfRT40, .fAddress = 2, .fBaudRate = 2400, .fTurnaround = kTurnaround}});
    // Both tuples need the same type to share one list, which is why the 40 ms are converted to
    // microseconds.
    for (const auto& [address, baudRate, turnaround] :
         {std::tuple{1, 9600u, kDefaultTurnaround}, std::tuple{2, 2400u, std::chrono::microseconds(kTurnaround)}}) {
        SCOPED_TRACE(baudRate);
        TRawClient client = Client(baudRate);
        const TBytes temperature{0x68, 0x04, std::uint8_t(address), 0x23, std::uint8_t(0x27 + address)};
        const auto start = TClock::now();
        // The sensors are not frozen, so only the length of the answer can be predicted.
        EXPECT_EQ(client.Exchange(temperature, 13).size(), 13u);
        const std::chrono::duration<double> took = TClock::now() - start;
        // Five request bytes and thirteen answer bytes take ten bits each. At 2400 bit/s that is
        // 75 ms, and with the 40 ms turnaround at least 115 ms. There is no upper bound, since a
        // busy machine may add to it.
        EXPECT_GE(took.count(), (5.0 + 13.0) * 10.0 / baudRate + std::chrono::duration<double>(turnaround).count());
    }
    EXPECT_EQ(fLine->Sensor(1).fTurnaround, kTurnaround);
}

TEST_F(LinesimLine, GarbageAndBadFramesGoUnansweredAndEveryRequestIsLogged) {
    StartLine({{sfRT40, 1}, {sfRT40, 3}});
    TRawClient client = Client();
    TBytes noisy{0x13, 0x77, 0xA1, 0x00};                       // garbage, start bytes among it
    noisy.insert(noisy.end(), {0x77, 0x04, 0x01, 0x1F, 0x25});  // bad checksum
    noisy.insert(noisy.end(), kRT40AddressTo1.begin(), kRT40AddressTo1.end());
    client.Write(noisy);
    EXPECT_EQ(client.Read(5), kRT40Answer1);
    EXPECT_TRUE(client.ReadUntilQuiet(100ms).empty());
    // Four garbage bytes and the five of the bad frame are discarded; the good frame behind them
    // is not counted.
    EXPECT_EQ(fLine->DiscardedBytes(), 9u);

    client.Exchange({0x77, 0x04, 0x03, 0x1F, 0x26}, 5);
    client.Write({0x77, 0x04, 0x29, 0x1F, 0x4C});  // nobody at 41
    // The frame with the bad checksum is not a request, so the three are those to addresses 1, 3
    // and 41.
    ASSERT_TRUE(fLine->WaitForRequests(3, {}, kArrive));
    // Fields left out of the filter match anything, so a count can be asked by family, address or
    // command alone.
    EXPECT_EQ(fLine->RequestCount({.fFamily = sfRT40, .fAddress = 41}), 1u);
    EXPECT_EQ(fLine->RequestCount({.fAddress = 3, .fCommand = scGetAddress}), 1u);
    EXPECT_EQ(fLine->RequestCount({.fAddress = 40}), 0u);
    EXPECT_EQ(fLine->RequestCount({.fFamily = sfZLT}), 0u);
    EXPECT_EQ(fLine->Sensor(1).fAnswered[scGetAddress], 1u);
    EXPECT_TRUE(fLine->Requests().back().fHeardBy.empty());
    fLine->ClearLog();
    EXPECT_EQ(fLine->RequestCount(), 0u);
}

TEST_F(LinesimLine, WhatAClientLeftUnreadIsGoneForTheNextClient) {
    StartLine({{sfRT40, 1}});
    {
        TRawClient first = Client();
        ASSERT_TRUE(fLine->WaitForClient(true, kArrive));
        first.Write(kRT40AddressTo1);
        ASSERT_TRUE(fLine->WaitForRequests(1, {}, kArrive));
        // The answer has to be out on the line before the client closes, or there would be nothing
        // unread to test.
        ASSERT_TRUE(fLine->WaitIdle(kArrive));
    }
    // The second client opens only after the line has noticed that the first one left.
    ASSERT_TRUE(fLine->WaitForClient(false, kArrive));
    TRawClient second = Client();
    EXPECT_TRUE(second.ReadUntilQuiet(100ms).empty());
    EXPECT_EQ(second.Exchange(kRT40AddressTo1, 5), kRT40Answer1);
}

// A client killed while it held the line exclusively leaves it free for the
// next one, as a serial port is once its holder has died.
TEST_F(LinesimLine, AClientKilledWhileHoldingTheLineExclusivelyLeavesItFree) {
    if (::geteuid() != 0) GTEST_SKIP() << "only a privileged line can open the slave past the hold to lift it";
    StartLine({{sfRT40, 1}});
    // Fetched before the fork, so that the child does not have to call into the line object.
    const std::string path = fLine->ClientPath();
    // Whether an exclusive hold is on, asked through an open of our own
    // (root opens past the hold, so the open alone would tell nothing).
    const auto held = [&] {
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return true;  // EBUSY: held
        int exclusive = 0;
        // A failed query counts as held, so that an error cannot pass for a free line.
        const bool on = ::ioctl(fd, TIOCGEXCL, &exclusive) != 0 || exclusive != 0;
        ::close(fd);
        return on;
    };
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child gets a copy of the calling thread only. A lock held by another thread at this
    // moment would stay locked in it for good, hence the restriction to simple system calls.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls here.
        ::close(ready[0]);
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        const char status = (fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0) ? 'y' : 'n';
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &status, 1);
        // The child must not return into the test framework. It keeps the descriptor open and
        // sleeps until it is killed.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char status = 0;
    // The parent has closed its own write end by now, so if the child dies early the read returns
    // 0 instead of blocking.
    const bool childReady = ::read(ready[0], &status, 1) == 1 && status == 'y';
    ::close(ready[0]);
    // Expectations are used from here to the kill, because an ASSERT would leave the test with the
    // child still running.
    EXPECT_TRUE(childReady);
    EXPECT_TRUE(fLine->WaitForClient(true, kArrive));
    EXPECT_TRUE(held());

    ::kill(child, SIGKILL);
    int childStatus = 0;
    ASSERT_EQ(::waitpid(child, &childStatus, 0), child);
    ASSERT_TRUE(WIFSIGNALED(childStatus));
    // The line lifts the hold before it reports the client gone.
    ASSERT_TRUE(fLine->WaitForClient(false, kArrive));
    EXPECT_FALSE(held());
    TRawClient next = Client();
    EXPECT_EQ(next.Exchange(kRT40AddressTo1, 5), kRT40Answer1);
}

TEST(LinesimDevice, ServesAGivenSerialDevice) {
    // A pseudo-terminal of the test's own stands in for a serial cable: the
    // line serves its slave, the test talks on its master.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    char slave[256];
    ASSERT_EQ(::ptsname_r(master, slave, sizeof slave), 0);
    {
        // The inner scope destroys the line before the master side is closed.
        TLineSim line({{sfZLT, 1, 19200}}, {.fDevicePath = slave, .fDeviceBaudRate = 19200});
        EXPECT_EQ(line.ClientPath(), slave);
        line.Start();
        const TBytes request{0xA1, 0x01, 0x04, 0xAF, 0x00, 0x00, 0x02, 0xB1};
        ASSERT_EQ(::write(master, request.data(), request.size()), ssize_t(request.size()));
        TBytes answer(8);
        std::size_t got = 0;
        const auto deadline = TClock::now() + kArrive;
        // The answer may come in pieces. Each pass adds what has arrived, a read error adds
        // nothing, and the deadline ends the loop if bytes are missing.
        while (got < answer.size() && TClock::now() < deadline) {
            pollfd fd{master, POLLIN, 0};
            if (::poll(&fd, 1, 100) > 0)
                got += std::size_t(std::max<ssize_t>(0, ::read(master, &answer[got], 8 - got)));
        }
        EXPECT_EQ(answer, (TBytes{0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x02, 0x04}));
    }
    ::close(master);
}

TEST_F(LinesimLine, StopsCleanlyWithAnAnswerOnItsWayAndRunsAgain) {
    StartLine({{sfRT40, 1}});
    TRawClient client = Client();
    fLine->AddFault(0, {.fKind = fkLate, .fValue = 300});
    client.Write(kRT40AddressTo1);
    // Once the request is logged, its answer is pending with 300 ms of delay, so Stop meets it in
    // flight.
    ASSERT_TRUE(fLine->WaitForRequests(1, {}, kArrive));
    fLine->Stop();
    // A second Stop on a stopped line must do no harm.
    fLine->Stop();
    // 500 ms is longer than the delay of the fault, so the answer would have shown up by now. The
    // client stays open through the stop and is used again after the restart.
    EXPECT_TRUE(client.Read(1, 500ms).empty());  // the late answer died with the line

    fLine->ClearFaults();
    fLine->Start();
    EXPECT_EQ(client.Exchange(kRT40AddressTo1, 5), kRT40Answer1);
}

}  // namespace
}  // namespace linesim::test
