// The simulated line's parts without a line: frames, framing, sensors,
// wire timing and the command line.
#include <gtest/gtest.h>

#include <chrono>

#include "options.h"
#include "request_framer.h"
#include "rt40_frame.h"
#include "sensor.h"
#include "wire.h"
#include "zlt_frame.h"

namespace linesim {
namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------- values

TEST(LinesimFrames, RT40AnglesArePackedDecimalWithASignMarker) {
    // The first byte is 00 for plus and 10 for minus. Six decimal digits follow, two before the
    // point and four after it, so -12.3456 becomes 10 12 34 56.
    struct TCase {
        double fDegrees;
        std::array<std::uint8_t, 4> fBytes;
    };
    // Two digits before the point cannot show more than 99.9999, which is where larger angles end
    // up. A tiny negative angle must lose its sign marker once it rounds to zero.
    const TCase cases[] = {
        {-12.3456, {0x10, 0x12, 0x34, 0x56}}, {5.0025, {0x00, 0x05, 0x00, 0x25}},
        {99.9999, {0x00, 0x99, 0x99, 0x99}},  {123.4, {0x00, 0x99, 0x99, 0x99}},  // clamped
        {-250.0, {0x10, 0x99, 0x99, 0x99}},                                       // clamped
        {0.00004, {0x00, 0x00, 0x00, 0x00}},                                      // rounds to 0.0000
        {-0.00004, {0x00, 0x00, 0x00, 0x00}},                                     // no negative zero
        {1.23455, {0x00, 0x01, 0x23, 0x46}},                                      // rounds half away
    };
    for (const TCase& c : cases) EXPECT_EQ(rt40::EncodeAngle(c.fDegrees), c.fBytes) << c.fDegrees;
}

TEST(LinesimFrames, RT40TemperaturesAreBigEndianSingles) {
    // Both values are exact in binary, so the bytes can be compared without a tolerance: 25.0 is
    // 41C80000 and -3.5 is C0600000.
    EXPECT_EQ(rt40::EncodeTemperature(25.0f), (std::array<std::uint8_t, 4>{0x41, 0xC8, 0x00, 0x00}));
    EXPECT_EQ(rt40::EncodeTemperature(-3.5f), (std::array<std::uint8_t, 4>{0xC0, 0x60, 0x00, 0x00}));
}

TEST(LinesimFrames, ZLTAnglesAreScaleAndSignedMantissa) {
    // The first byte is the number of decimal places, the other four hold the angle times 10000:
    // 1.2345 gives 12345, or 3039 in hex.
    EXPECT_EQ(zlt::EncodeAngle(1.2345), (std::array<std::uint8_t, 5>{4, 0x00, 0x00, 0x30, 0x39}));
    EXPECT_EQ(zlt::EncodeAngle(-1.2345), (std::array<std::uint8_t, 5>{4, 0xFF, 0xFF, 0xCF, 0xC7}));
    // Beyond what 32 bits carry at this scale: clamped, not wrapped.
    EXPECT_EQ(zlt::EncodeAngle(1e9), (std::array<std::uint8_t, 5>{4, 0x7F, 0xFF, 0xF1, 0xC0}));
}

TEST(LinesimFrames, ZLTTemperatureIsDegreesPlus50InOneByte) {
    EXPECT_EQ(zlt::EncodeTemperature(25.0), 0x4B);
    EXPECT_EQ(zlt::EncodeTemperature(0.0), 0x32);
    // The byte covers -50 to 205 degrees. Values outside stick to 00 or FF, so -60 reads like -50
    // and 300 like 205.
    EXPECT_EQ(zlt::EncodeTemperature(-50.0), 0x00);
    EXPECT_EQ(zlt::EncodeTemperature(-60.0), 0x00);
    EXPECT_EQ(zlt::EncodeTemperature(205.0), 0xFF);
    EXPECT_EQ(zlt::EncodeTemperature(300.0), 0xFF);
}

TEST(LinesimFrames, SpeedCodesOfBothFamilies) {
    EXPECT_EQ(rt40::BaudRateFromCode(0x00), 2400u);
    EXPECT_EQ(rt40::BaudRateFromCode(0x04), 115200u);
    // A code without a speed yields an empty optional, so callers can tell a refused value from a
    // real one.
    EXPECT_EQ(rt40::BaudRateFromCode(0x05), std::nullopt);
    EXPECT_EQ(rt40::CodeFromBaudRate(9600), 0x02);
    // 11400 exists only in the second family's table, and 115200 only in the first one's.
    EXPECT_EQ(rt40::CodeFromBaudRate(11400), std::nullopt);
    // The second family's codes have a hole at 03, so checking against the highest code alone
    // would not be enough.
    EXPECT_EQ(zlt::BaudRateFromCode(0x03), std::nullopt);
    EXPECT_EQ(zlt::BaudRateFromCode(0x07), 11400u);
    EXPECT_EQ(zlt::BaudRateFromCode(0x09), 38400u);
    EXPECT_EQ(zlt::BaudRateFromCode(0x0A), std::nullopt);
    EXPECT_EQ(zlt::CodeFromBaudRate(9600), 0x06);
    EXPECT_EQ(zlt::CodeFromBaudRate(115200), std::nullopt);
}

// ---------------------------------------------------------------- framing

struct TFramingCase {
    const char* fName;
    std::vector<TBytes> fChunks;  // fed one after another at 9600 bit/s
    std::vector<TBytes> fFrames;  // requests expected, in order
    // Bytes given up as not belonging to a valid request. In these cases they equal the bytes fed
    // minus the bytes of the expected frames.
    std::uint64_t fDiscarded;
};

TEST(LinesimFramer, TakesValidRequestsOutOfAnyByteStream) {
    const TBytes rt40Address{0x77, 0x04, 0x01, 0x1F, 0x24};
    const TBytes zltAddress{0xA1, 0x01, 0x04, 0xAF, 0x00, 0x00, 0x02, 0xB1};
    const TBytes rt40Temperature{0x68, 0x04, 0x01, 0x23, 0x28};
    // Joins byte strings into one chunk, so that a case can put noise and frames into a single
    // read.
    const auto cat = [](std::initializer_list<TBytes> aParts) {
        TBytes all;
        for (const TBytes& part : aParts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // A wrong start must cost as little as possible. With 77 77 04 01 1F 24, the second 77 would
    // be taken as a length of 119; the framer has to drop just the first byte and find the frame
    // behind it. A ZLT answer has AF in the place of the address and is thrown away whole, all
    // eight bytes.
    const TFramingCase cases[] = {
        {"one of each family",
         {cat({rt40Address, zltAddress, rt40Temperature})},
         {rt40Address, zltAddress, rt40Temperature},
         0},
        {"garbage before", {cat({{0x00, 0x13, 0xFF}, rt40Address})}, {rt40Address}, 3},
        {"bad checksum, then a good frame", {cat({{0x77, 0x04, 0x01, 0x1F, 0x25}, rt40Address})}, {rt40Address}, 5},
        {"a lone start byte whose length would swallow the frame", {cat({{0x77}, rt40Address})}, {rt40Address}, 1},
        {"a ZLT start byte cut short", {cat({{0xA1, 0x05}, zltAddress})}, {zltAddress}, 2},
        {"split across reads", {{0xA1, 0x01, 0x04}, {0xAF, 0x00}, {0x00, 0x02, 0xB1}}, {zltAddress}, 0},
        {"a ZLT answer is no request", {{0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x02, 0x04}}, {}, 8},
        {"a frame shorter than the shortest", {cat({{0x77, 0x03, 0x01, 0x04}, rt40Address})}, {rt40Address}, 4},
    };
    for (const TFramingCase& c : cases) {
        SCOPED_TRACE(c.fName);
        // A new framer for each case, since the discard count adds up over its lifetime.
        TRequestFramer framer;
        std::vector<TBytes> frames;
        // All chunks carry the same time, so a request split across reads is not taken for one
        // broken off by a gap.
        const auto now = TRequestFramer::TClock::now();
        for (const TBytes& chunk : c.fChunks) {
            for (const TRequest& request : framer.Feed(chunk, 9600, now)) frames.push_back(request.fFrame);
        }
        EXPECT_EQ(frames, c.fFrames);
        EXPECT_EQ(framer.DiscardedBytes(), c.fDiscarded);
        // Bytes still held back would be neither framed nor counted as discarded, so this check
        // completes the other two.
        EXPECT_EQ(framer.PendingBytes(), 0u);
    }
}

TEST(LinesimFramer, DecodesTheRequestFieldsOfBothFamilies) {
    TRequestFramer framer;
    const auto now = TRequestFramer::TClock::now();
    auto requests = framer.Feed(TBytes{0x77, 0x05, 0x01, 0x0F, 0x05, 0x1A}, 9600, now);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fFamily, sfRT40);
    EXPECT_EQ(requests[0].fAddress, 1);
    EXPECT_EQ(requests[0].fCommand, scSetAddress);
    // Only the payload ends up here; length, code and checksum have been stripped.
    EXPECT_EQ(requests[0].fData, TBytes{0x05});

    requests = framer.Feed(TBytes{0xA1, 0x00, 0x05, 0xAF, 0x00, 0x00, 0x03, 0x06, 0xB8}, 9600, now);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].fFamily, sfZLT);
    // Address 0 is passed on as it came. Whether a sensor feels addressed by it is decided later,
    // in the sensor.
    EXPECT_EQ(requests[0].fAddress, 0);
    EXPECT_EQ(requests[0].fSource, 0xAF);
    EXPECT_EQ(requests[0].fCommand, scSetBaudRate);
    EXPECT_EQ(requests[0].fData, TBytes{0x06});

    // Well-formed, but the temperature code belongs with start byte 68 only.
    requests = framer.Feed(TBytes{0x77, 0x04, 0x01, 0x23, 0x28}, 9600, now);
    ASSERT_EQ(requests.size(), 1u);
    // The frame is still delivered, so it can be logged as a request, but with a command that
    // matches no known one.
    EXPECT_EQ(requests[0].fCommand, scUnknown);
}

TEST(LinesimFramer, DropsAPartialRequestAfterAGapOrASpeedChange) {
    // Times are made up from this starting point, so the gap can be tested without sleeping.
    const auto t0 = TRequestFramer::TClock::now();
    {
        TRequestFramer framer;
        EXPECT_TRUE(framer.Feed(TBytes{0x77, 0x04, 0x01}, 9600, t0).empty());
        // The deadline runs from the time of the last bytes fed, and tells when a partial request
        // is to be given up.
        ASSERT_EQ(framer.Deadline(), t0 + TRequestFramer::kRequestGap);
        EXPECT_TRUE(framer.Feed(TBytes{0x1F, 0x24}, 9600, t0 + TRequestFramer::kRequestGap + 1ms).empty());
        // The three old bytes are dropped because of the gap. The two new ones hold no start byte
        // and go as well, which makes five.
        EXPECT_EQ(framer.DiscardedBytes(), 5u);
    }
    {
        TRequestFramer framer;
        EXPECT_TRUE(framer.Feed(TBytes{0x77, 0x04, 0x01}, 9600, t0).empty());
        // Only 1 ms has passed here, so it is the change of speed alone that breaks the request.
        EXPECT_TRUE(framer.Feed(TBytes{0x1F, 0x24}, 19200, t0 + 1ms).empty());
        EXPECT_EQ(framer.DiscardedBytes(), 5u);
    }
    {
        TRequestFramer framer;  // within the gap and at one speed it is whole
        framer.Feed(TBytes{0x77, 0x04, 0x01}, 9600, t0);
        EXPECT_EQ(framer.Feed(TBytes{0x1F, 0x24}, 9600, t0 + 40ms).size(), 1u);
    }
}

// ---------------------------------------------------------------- sensors

// Sends one request frame to a sensor as the line would.
std::optional<TBytes> Ask(TSimSensor& aSensor, const TBytes& aFrame, std::uint32_t aBaudRate = 9600) {
    // Each question gets its own framer, so nothing is carried over from an earlier one.
    TRequestFramer framer;
    const auto requests = framer.Feed(aFrame, aBaudRate, TRequestFramer::TClock::now());
    EXPECT_EQ(requests.size(), 1u);
    // Returns nothing both when the sensor does not hear the request, because of its family,
    // address or speed, and when it hears it but gives no answer.
    if (requests.size() != 1 || !aSensor.Hears(requests[0], aBaudRate)) return std::nullopt;
    // The 0.0 is the time at which a drifting sensor would be measured; it makes the result
    // repeatable.
    return aSensor.Handle(requests[0], 0.0);
}

// Picks start byte 68 for the temperature code and 77 for the rest. Tests use it for expected
// answers too, because both directions of this family share one frame layout.
TBytes RT40(std::uint8_t aAddress, std::uint8_t aCode, std::initializer_list<std::uint8_t> aData = {}) {
    const TBytes data(aData);
    return rt40::BuildFrame(aCode == rt40::kCodeTemperature ? 0x68 : 0x77, aAddress, aCode, data);
}

// Builds the request by hand. The length counts the source, two code bytes and the checksum as
// well as one more byte, 4 in all, plus the data; the code goes high byte first.
TBytes ZLT(std::uint8_t aAddress, std::uint16_t aCode, std::initializer_list<std::uint8_t> aData = {}) {
    TBytes frame{
        0xA1, aAddress, std::uint8_t(4 + aData.size()), 0xAF, 0x00, std::uint8_t(aCode >> 8), std::uint8_t(aCode)};
    frame.insert(frame.end(), aData);
    // The sum leaves out the start byte, address and length. For code 0002 without data it is AF +
    // 00 + 00 + 02 = B1.
    frame.push_back(Sum8(std::span(frame).subspan(3)));
    return frame;
}

TEST(LinesimSensor, RT40AddressTakesEffectAtOnceAndIsStoredBySave) {
    TSimSensor sensor({sfRT40, 1});
    // Answered from the old address, with status 00.
    EXPECT_EQ(Ask(sensor, RT40(1, 0x0F, {5})), (TBytes{0x77, 0x05, 0x01, 0x0F, 0x00, 0x15}));
    // An empty result means silence: the sensor no longer hears its old address.
    EXPECT_FALSE(Ask(sensor, RT40(1, 0x1F)));
    EXPECT_EQ(Ask(sensor, RT40(5, 0x1F)), (TBytes{0x77, 0x04, 0x05, 0x1F, 0x28}));
    sensor.PowerCycle();
    EXPECT_EQ(sensor.Working().fAddress, 1);  // never saved

    Ask(sensor, RT40(1, 0x0F, {5}));
    // Only now does the new address reach the stored settings, so the power cycle that follows
    // keeps it.
    EXPECT_EQ(Ask(sensor, RT40(5, 0x0A)), (TBytes{0x77, 0x05, 0x05, 0x0A, 0x00, 0x14}));
    sensor.PowerCycle();
    EXPECT_EQ(sensor.Working().fAddress, 5);
    EXPECT_EQ(sensor.Stored().fAddress, 5);
}

TEST(LinesimSensor, RT40SpeedAndZeroModeRefuseUnknownValues) {
    TSimSensor sensor({sfRT40, 1});
    // Status FF stands for a refusal here. The sum 05 + 01 + 0B + FF is 110, of which 10 is sent.
    EXPECT_EQ(Ask(sensor, RT40(1, 0x0B, {0x07})), (TBytes{0x77, 0x05, 0x01, 0x0B, 0xFF, 0x10}));
    EXPECT_EQ(Ask(sensor, RT40(1, 0x05, {0x02})), (TBytes{0x77, 0x05, 0x01, 0x05, 0xFF, 0x0A}));
    // Compares the complete settings, so a refused value that slipped into any compared field
    // would be noticed.
    EXPECT_EQ(sensor.Working(), sensor.Stored());  // nothing changed

    EXPECT_EQ(Ask(sensor, RT40(1, 0x0B, {0x03})), (TBytes{0x77, 0x05, 0x01, 0x0B, 0x00, 0x11}));
    EXPECT_EQ(sensor.Working().fBaudRate, 19200u);
    // The speed change holds at once, like the address change: the same request fails at 9600 and
    // works at 19200.
    EXPECT_FALSE(Ask(sensor, RT40(1, 0x1F), 9600));
    EXPECT_TRUE(Ask(sensor, RT40(1, 0x1F), 19200));
}

TEST(LinesimSensor, RT40RelativeZeroModeReportsAgainstThePositionWhenSet) {
    TSimSensor sensor({sfRT40, 1});
    sensor.Freeze({2.5, -1.25, 25.0, 25.5});
    // 00 reports absolute mode. Relative mode is switched on with 01 but reported as FF, so the
    // two values must not be mixed up.
    EXPECT_EQ(Ask(sensor, RT40(1, 0x0D)), (TBytes{0x77, 0x05, 0x01, 0x0D, 0x00, 0x13}));
    EXPECT_EQ(Ask(sensor, RT40(1, 0x05, {0x01})), (TBytes{0x77, 0x05, 0x01, 0x05, 0x00, 0x0B}));
    EXPECT_EQ(Ask(sensor, RT40(1, 0x0D)), (TBytes{0x77, 0x05, 0x01, 0x0D, 0xFF, 0x12}));

    sensor.Freeze({3.0, -1.0, 25.0, 25.5});  // tilted by +0.5 and +0.25 since
    // The reported angle is the difference from the position at switching: 3.0 - 2.5 = 0.5, and
    // for Y -1.0 - (-1.25) = 0.25.
    EXPECT_EQ(Ask(sensor, RT40(1, 0x01)), RT40(1, 0x01, {0x00, 0x00, 0x50, 0x00}));
    EXPECT_EQ(Ask(sensor, RT40(1, 0x02)), RT40(1, 0x02, {0x00, 0x00, 0x25, 0x00}));

    Ask(sensor, RT40(1, 0x05, {0x00}));
    // Back in absolute mode the true angle returns, -1.0 as 10 01 00 00.
    EXPECT_EQ(Ask(sensor, RT40(1, 0x02)), RT40(1, 0x02, {0x10, 0x01, 0x00, 0x00}));
}

TEST(LinesimSensor, RT40FactorySettingsAreAnsweredUnderTheOldOnesAndSurviveAPowerCycle) {
    TSimSensor sensor({sfRT40, 9, 19200});
    // Relative mode is set first, so that the reset has a mode to undo besides the address and
    // speed.
    Ask(sensor, RT40(9, 0x05, {0x01}), 19200);
    // The reply still comes from address 9 and is asked for at 19200; the factory values apply
    // afterwards.
    EXPECT_EQ(Ask(sensor, RT40(9, 0x0E), 19200), (TBytes{0x77, 0x05, 0x09, 0x0E, 0x00, 0x1C}));
    // No save request was sent, so the values checked below show that the reset wrote the stored
    // settings too.
    sensor.PowerCycle();
    EXPECT_EQ(sensor.Working().fAddress, kFactoryAddress);
    EXPECT_EQ(sensor.Working().fBaudRate, kFactoryBaudRate);
    EXPECT_EQ(sensor.Working().fZeroMode, zmAbsolute);
    EXPECT_TRUE(Ask(sensor, RT40(1, 0x1F), 9600));
}

TEST(LinesimSensor, ZLTSettingsAreStoredAtOnce) {
    TSimSensor sensor({sfZLT, 1});
    // Set-address answered from the old address, no data.
    EXPECT_EQ(Ask(sensor, ZLT(1, 0x0001, {0x05})), (TBytes{0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x01, 0x03}));
    // 30 is accepted and stored, and the 31 after it gets an answer all the same. A client can
    // tell the difference only by the setting itself.
    EXPECT_TRUE(Ask(sensor, ZLT(0x05, 0x000A, {30})));
    EXPECT_TRUE(Ask(sensor, ZLT(0x05, 0x000A, {31})));  // out of range: answered, not applied
    sensor.PowerCycle();
    EXPECT_EQ(sensor.Working().fAddress, 5);
    EXPECT_EQ(sensor.Working().fFilterConstant, 30);

    // The speed request goes to 0; an unknown code changes nothing.
    EXPECT_TRUE(Ask(sensor, ZLT(0, 0x0003, {0x0A})));
    // An unknown speed code is answered as well, but the old speed stays. The next request can
    // therefore still be asked at 9600.
    EXPECT_EQ(sensor.Working().fBaudRate, 9600u);
    // The request went to 0, but the answer names the sensor's own address 05.
    EXPECT_EQ(Ask(sensor, ZLT(0, 0x0003, {0x07})), (TBytes{0xA1, 0xAF, 0x04, 0x05, 0x01, 0x00, 0x03, 0x09}));
    sensor.PowerCycle();
    // The new speed outlasts the power cycle without a save.
    EXPECT_EQ(sensor.Working().fBaudRate, 11400u);
}

TEST(LinesimSensor, EachFamilyIgnoresWhatItDoesNotKnow) {
    TSimSensor rt40({sfRT40, 1});
    TSimSensor zlt({sfZLT, 1});
    // The frame is well-formed and addressed to this sensor, yet an unknown code gets silence and
    // not an error status.
    EXPECT_FALSE(Ask(rt40, RT40(1, 0x30)));
    EXPECT_FALSE(Ask(zlt, ZLT(1, 0x0006)));
    EXPECT_FALSE(Ask(rt40, ZLT(1, 0x0002)));  // another family's request
}

TEST(LinesimSensor, DriftIsSlowPlausibleAndRepeatable) {
    // Two sensors with the same family and address must drift alike. The third has the same
    // address but another family, and must differ.
    const TSimSensor a({sfRT40, 3});
    const TSimSensor b({sfRT40, 3});
    const TSimSensor other({sfZLT, 3});
    for (double t : {0.0, 1.0, 17.5, 3600.0}) {
        const TSensorValues v = a.Values(t);
        // Compared exactly: the value depends on the sensor and the time passed in, not on earlier
        // calls or on chance.
        EXPECT_EQ(v.fAngleX, b.Values(t).fAngleX);
        EXPECT_LT(std::abs(v.fAngleX), 6.0);
        EXPECT_LT(std::abs(v.fAngleY), 6.0);
        EXPECT_GT(v.fTempX, 15.0);
        EXPECT_LT(v.fTempX, 30.0);
        // Slow: under a hundredth of a degree per second.
        EXPECT_LT(std::abs(a.Values(t + 1.0).fAngleX - v.fAngleX), 0.01);
    }
    // Sensors on one line should be told apart by their readings, and a reading must change within
    // ten seconds.
    EXPECT_NE(a.Values(0.0).fAngleX, other.Values(0.0).fAngleX);
    EXPECT_NE(a.Values(0.0).fAngleX, a.Values(10.0).fAngleX);
}

// A drifting sensor drifts on around what it is set to; a frozen one is
// pinned to it. What is not given stays.
TEST(LinesimSensor, SetValuesMoveTheCentreOfTheDriftOrTheFrozenValues) {
    TSimSensor sensor({sfRT40, 3});
    // A twin that is left alone. As equal sensors drift alike, it shows what the values would have
    // been without the change.
    const TSimSensor untouched({sfRT40, 3});
    sensor.SetValues({.fAngleX = 40.0, .fTempY = -10.0});
    for (double t : {0.0, 17.5, 3600.0}) {
        const TSensorValues v = sensor.Values(t);
        const TSensorValues before = untouched.Values(t);
        // The tolerances are the reach of the drift around its centre: 0.06 degrees for the angle
        // and 0.41 for the temperature.
        EXPECT_NEAR(v.fAngleX, 40.0, 0.06) << t;
        EXPECT_EQ(v.fAngleY, before.fAngleY) << t;
        EXPECT_EQ(v.fTempX, before.fTempX) << t;
        EXPECT_NEAR(v.fTempY, -10.0, 0.41) << t;
        // Still moving, as slowly as before.
        EXPECT_NE(sensor.Values(t + 1.0).fAngleX, v.fAngleX);
        // The step within one second must match that of the untouched twin, so only the centre has
        // moved. The small tolerance absorbs the rounding that comes from adding the offset.
        EXPECT_NEAR(sensor.Values(t + 1.0).fAngleX - v.fAngleX, untouched.Values(t + 1.0).fAngleX - before.fAngleX,
                    1e-9);
    }
    // The first temperature alone leaves the second where it was set.
    sensor.SetValues({.fTempX = 60.0});
    EXPECT_NEAR(sensor.Values(5.0).fTempX, 60.0, 0.41);
    EXPECT_NEAR(sensor.Values(5.0).fTempY, -10.0, 0.41);

    sensor.Freeze({1.0, 2.0, 20.0, 21.0});
    // On a frozen sensor the given values replace the pinned ones and the sensor stays frozen; the
    // other two keep 1.0 and 21.0.
    sensor.SetValues({.fAngleY = -45.5, .fTempX = 30.0});
    EXPECT_TRUE(sensor.Frozen());
    // Exact equality at two distant times shows that no drift has crept back in.
    for (double t : {0.0, 100.0}) {
        const TSensorValues v = sensor.Values(t);
        EXPECT_EQ(v.fAngleX, 1.0);
        EXPECT_EQ(v.fAngleY, -45.5);
        EXPECT_EQ(v.fTempX, 30.0);
        EXPECT_EQ(v.fTempY, 21.0);
    }
    // The new value also reaches the wire: -45.5 is sent as 10 45 50 00.
    EXPECT_EQ(Ask(sensor, RT40(3, 0x02)), RT40(3, 0x02, {0x10, 0x45, 0x50, 0x00}));
}

// ---------------------------------------------------------------- the wire

TEST(LinesimWire, ByteTimeIsTenBitsAtTheLineSpeed) {
    // Ten bits at 9600 bit/s take 1041666.67 ns. Rounding up keeps a row of bytes from ending
    // sooner than it would on a real wire.
    EXPECT_EQ(ByteTime(9600), 1041667ns);  // rounded up
    EXPECT_EQ(ByteTime(115200), 86806ns);
    EXPECT_EQ(ByteTime(11400), 877193ns);
}

TEST(LinesimWire, FaultsDamageTheAnswerInOrder) {
    const TBytes frame{0x77, 0x04, 0x07, 0x1F, 0x2A};
    const auto bytesOf = [](const TTransmission& aTransmission) {
        TBytes bytes;
        for (const TWireByte& b : aTransmission) bytes.push_back(b.fByte);
        return bytes;
    };
    struct TCase {
        const char* fName;
        std::vector<TFault> fFaults;
        TBytes fBytes;
    };
    // The last case lists its faults out of order on purpose. The checksum is damaged first, the
    // frame is then cut to three bytes, which removes the damaged one, and the stray byte goes in
    // front: 00 77 04 07. Cutting after the stray byte would leave 00 77 04. Without values, a cut
    // leaves half the frame rounded down, and three stray bytes are sent.
    const TCase cases[] = {
        {"none", {}, frame},
        {"bad checksum", {{fkBadChecksum}}, {0x77, 0x04, 0x07, 0x1F, 0x2B}},
        {"cut to half", {{fkCut}}, {0x77, 0x04}},
        {"cut to 4", {{.fKind = fkCut, .fValue = 4}}, {0x77, 0x04, 0x07, 0x1F}},
        {"stray", {{fkStray}}, {0x00, 0xFF, 0x55, 0x77, 0x04, 0x07, 0x1F, 0x2A}},
        {"all three", {{fkStray, {}, 1}, {.fKind = fkCut, .fValue = 3}, {fkBadChecksum}}, {0x00, 0x77, 0x04, 0x07}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fName);
        EXPECT_EQ(bytesOf(Transmit(frame, c.fFaults, 9600)), c.fBytes);
    }
}

TEST(LinesimWire, DelaysAndSplitsShiftTheBytesInTime) {
    const TBytes frame{0x77, 0x04, 0x07, 0x1F, 0x2A};
    const auto bt = ByteTime(9600);
    // Takes the moments at which the bytes end, counted from the start of the transmission.
    const auto ends = [](const TTransmission& aTransmission) {
        std::vector<std::chrono::nanoseconds> result;
        for (const TWireByte& b : aTransmission) result.push_back(b.fEnd);
        return result;
    };
    EXPECT_EQ(ends(Transmit(frame, {}, 9600)), (std::vector{bt, 2 * bt, 3 * bt, 4 * bt, 5 * bt}));
    const TFault delays[] = {{.fKind = fkDelay, .fValue = 30}, {.fKind = fkLate, .fValue = 70}};
    // Delay and lateness add up, 30 + 70 = 100 ms, and the first byte still needs its own wire
    // time.
    EXPECT_EQ(Transmit(frame, delays, 9600).front().fEnd, 100ms + bt);
    const TFault split{.fKind = fkSplit, .fValue = 60, .fValue2 = 2};
    // Groups of two put a gap before the third and the fifth byte. The gaps accumulate, so the
    // fifth byte is 120 ms later than it would be unsplit.
    EXPECT_EQ(ends(Transmit(frame, std::span(&split, 1), 9600)),
              (std::vector{bt, 2 * bt, 3 * bt + 60ms, 4 * bt + 60ms, 5 * bt + 120ms}));
    // Faults without values fall back to the defaults. For this five-byte frame the default split
    // comes after the third byte.
    const TFault defaults[] = {{fkLate}, {fkSplit}};
    const TTransmission late = Transmit(frame, defaults, 9600);
    EXPECT_EQ(late.front().fEnd, std::chrono::milliseconds(kDefaultLateMs) + bt);
    EXPECT_EQ(late[3].fEnd - late[2].fEnd, std::chrono::milliseconds(kDefaultSplitGapMs) + bt);
}

TEST(LinesimWire, AnswersThatOverlapInTimeMergeByOr) {
    const auto t0 = TWireTimeline::TClock::now();
    const auto bt = ByteTime(9600);
    TWireTimeline timeline;
    timeline.Add(t0, Transmit(TBytes{0x77, 0x04, 0x07, 0x1F, 0x2A}, {}, 9600), bt);
    timeline.Add(t0, Transmit(TBytes{0x77, 0x04, 0x0C, 0x1F, 0x2F}, {}, 9600), bt);
    // Half a byte later still collides; a whole answer later does not.
    timeline.Add(t0 + bt / 2, Transmit(TBytes{0x08}, {}, 9600), bt);
    // By this time both five-byte answers have ended, so this byte must come out unchanged.
    timeline.Add(t0 + 10 * bt, Transmit(TBytes{0x02}, {}, 9600), bt);
    // The earliest byte end decides when the line has to wake up next.
    ASSERT_EQ(timeline.NextDue(), t0 + bt);
    // The late 08 begins while the first byte is on the wire and joins that one only: 77 | 08 =
    // 7F, while the second byte stays 04. A byte that ends exactly at the given time is already
    // due.
    EXPECT_EQ(timeline.TakeDue(t0 + 2 * bt), (TBytes{0x7F, 0x04}));
    // The remaining bytes of the two answers merge to 07 | 0C = 0F, 1F and 2A | 2F = 2F; the
    // separate 02 follows.
    EXPECT_EQ(timeline.TakeDue(t0 + 20 * bt), (TBytes{0x0F, 0x1F, 0x2F, 0x02}));
    EXPECT_TRUE(timeline.Empty());
}

// ---------------------------------------------------------------- command line

TEST(LinesimOptions, ParsesSensorsAndFaults) {
    // Values may follow as the next argument or after an equals sign. Addresses may be hexadecimal
    // or decimal, so the fault for zlt:17 belongs to the sensor given as 0x11.
    const std::string_view args[] = {"--sensor",
                                     "rt40:1",
                                     "--sensor=zlt:0x11@11400",
                                     "--fault",
                                     "zlt:17:silent=angle-y",
                                     "--fault=rt40:1:split:30:1",
                                     "--link",
                                     "/tmp/x",
                                     "-v"};
    const TProgramOptions options = ParseCommandLine(args);
    ASSERT_EQ(options.fSensors.size(), 2u);
    EXPECT_EQ(options.fSensors[0].fFamily, sfRT40);
    EXPECT_EQ(options.fSensors[0].fAddress, 1);
    EXPECT_EQ(options.fSensors[0].fBaudRate, 9600u);
    EXPECT_EQ(options.fSensors[1].fFamily, sfZLT);
    EXPECT_EQ(options.fSensors[1].fAddress, 17);
    EXPECT_EQ(options.fSensors[1].fBaudRate, 11400u);
    ASSERT_EQ(options.fFaults.size(), 2u);
    EXPECT_EQ(options.fFaults[0].fAddress, 17);
    EXPECT_EQ(options.fFaults[0].fFault.fKind, fkSilent);
    EXPECT_EQ(options.fFaults[0].fFault.fCommand, scGetAngleY);
    EXPECT_EQ(options.fFaults[1].fFault.fKind, fkSplit);
    // Without a command after the kind, the fault is left open to all commands, which an empty
    // optional expresses.
    EXPECT_EQ(options.fFaults[1].fFault.fCommand, std::nullopt);
    // For a split, the first number is the gap in milliseconds and the second is the size of the
    // groups.
    EXPECT_EQ(options.fFaults[1].fFault.fValue, 30);
    EXPECT_EQ(options.fFaults[1].fFault.fValue2, 1);
    EXPECT_EQ(options.fLine.fLinkPath, "/tmp/x");
    EXPECT_TRUE(options.fVerbose);
    EXPECT_EQ(options.fSensors[0].fTurnaround, kDefaultTurnaround);
}

TEST(LinesimOptions, TurnaroundPerSensorOrForTheRest) {
    using std::chrono::microseconds;
    // The general turnaround stands last and still applies to rt40:3, so it can only be filled in
    // once all arguments are read. It is a plain number of milliseconds, while the form attached
    // to a sensor needs its unit.
    const std::string_view args[] = {"--sensor", "rt40:1+0.5ms", "--sensor",     "zlt:2@19200+12ms",
                                     "--sensor", "rt40:3",       "--turnaround", "5"};
    const TProgramOptions options = ParseCommandLine(args);
    ASSERT_EQ(options.fSensors.size(), 3u);
    EXPECT_EQ(options.fSensors[0].fTurnaround, microseconds(500));
    EXPECT_EQ(options.fSensors[1].fTurnaround, microseconds(12000));
    EXPECT_EQ(options.fSensors[1].fBaudRate, 19200u);
    EXPECT_EQ(options.fSensors[2].fTurnaround, microseconds(5000)) << "--turnaround for the sensors without their own";
    // Three decimals are the finest step, since they come to whole microseconds; the four in
    // 1.2345ms are refused below.
    EXPECT_EQ(ParseSensorOption("rt40:4+2.125ms").fTurnaround, microseconds(2125));
    for (const char* text :
         {"rt40:1+5", "rt40:1+ms", "rt40:1+-1ms", "rt40:1+1.2345ms", "rt40:1+10001ms", "rt40:1+5ms+1ms"})
        EXPECT_THROW(ParseSensorOption(text), std::invalid_argument) << text;
}

TEST(LinesimOptions, RejectsMalformedOptions) {
    // Among these are a missing address, an unknown family, addresses outside one byte, an empty
    // or zero speed, and a part too many.
    for (const char* text : {"rt40", "rt41:1", "rt40:256", "rt40:-1", "rt40:1@", "rt40:1@0", "zlt:x", "rt40:1:2"}) {
        EXPECT_THROW(ParseSensorOption(text), std::invalid_argument) << text;
    }
    // The word unknown is refused like an invented command name, so a fault cannot be tied to
    // unrecognised requests this way.
    for (const char* text : {"rt40:1", "rt40:1:boom", "rt40:1:silent=nothing", "rt40:1:delay:abc",
                             "rt40:1:silent=unknown", "rt40:1:delay:1:2:3"}) {
        EXPECT_THROW(ParseFaultOption(text), std::invalid_argument) << text;
    }
    // A line without a sensor is refused, even when the other options are in order.
    const std::string_view noSensor[] = {"--link", "/tmp/x"};
    EXPECT_THROW(ParseCommandLine(noSensor), std::invalid_argument);
    const std::string_view missingValue[] = {"--sensor"};
    EXPECT_THROW(ParseCommandLine(missingValue), std::invalid_argument);
    // A speed for the line makes sense only together with a device to set it on.
    const std::string_view baudWithoutDevice[] = {"--sensor", "rt40:1", "--baud", "9600"};
    EXPECT_THROW(ParseCommandLine(baudWithoutDevice), std::invalid_argument);
}

TEST(LinesimOptions, ParsesValueSettings) {
    struct TCase {
        const char* fText;
        TSensorFamily fFamily;
        std::uint8_t fAddress;
        TValueChange fChange;
    };
    // Keys may come in any order, with a plus sign or with several spaces between them. The limits
    // themselves are allowed: 90 degrees either way for angles, and -40 to 125 for temperatures.
    const TCase cases[] = {
        {"rt40:1 angle-x=12.5", sfRT40, 1, {.fAngleX = 12.5}},
        {"zlt:0x11 angle-y=-3 angle-x=+0.25", sfZLT, 17, {.fAngleX = 0.25, .fAngleY = -3.0}},
        {"rt40:255  temp1=40  temp2=-40", sfRT40, 255, {.fTempX = 40.0, .fTempY = -40.0}},
        {"zlt:5 angle-x=-90 angle-y=90 temp1=125 temp2=0.5",
         sfZLT,
         5,
         {.fAngleX = -90.0, .fAngleY = 90.0, .fTempX = 125.0, .fTempY = 0.5}},
    };
    for (const TCase& c : cases) {
        const TSensorValueSetting setting = ParseValueSetting(c.fText);
        EXPECT_EQ(setting.fFamily, c.fFamily) << c.fText;
        EXPECT_EQ(setting.fAddress, c.fAddress) << c.fText;
        // Comparing the whole change also proves that keys missing from the text stay unset and do
        // not turn into zero.
        EXPECT_EQ(setting.fChange, c.fChange) << c.fText;
    }
    // Several of these lie just past a limit, such as 90.01 and -40.5. Others are numbers that a
    // general parser might accept: nan, inf and 1e1. A key given twice is refused too, so neither
    // value silently wins.
    for (const char* text : {"",
                             "rt40:1",
                             "rt40 angle-x=1",
                             "rt40:1:2 angle-x=1",
                             "rt41:1 angle-x=1",
                             "rt40:256 angle-x=1",
                             "rt40:1 angle-z=1",
                             "rt40:1 angle-x",
                             "rt40:1 angle-x=",
                             "rt40:1 angle-x=1=2",
                             "rt40:1 angle-x=abc",
                             "rt40:1 angle-x=1.5deg",
                             "rt40:1 angle-x=90.01",
                             "rt40:1 angle-y=-91",
                             "rt40:1 temp1=126",
                             "rt40:1 temp2=-40.5",
                             "rt40:1 angle-x=nan",
                             "rt40:1 angle-x=inf",
                             "rt40:1 angle-x=1e1",
                             "rt40:1 angle-x=1 angle-x=2",
                             "rt40:1 angle-x=+-1"}) {
        EXPECT_THROW(ParseValueSetting(text), std::invalid_argument) << text;
    }
}

}  // namespace
}  // namespace linesim
