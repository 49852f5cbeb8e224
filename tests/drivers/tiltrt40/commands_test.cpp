/*
 * Runs the operations of TTiltRT40 against a scripted transport and checks both directions: the
 * exact bytes each request puts on the wire, and what each kind of answer does to the result and
 * the out-arguments. A test scripts an answer, calls the operation, then looks at the returned
 * code, the values and the recorded requests. The fixture's device and transport are shared by all
 * cases of one test, so recorded requests pile up unless the test clears them. Two tests also send
 * command objects directly, to see state that the device operations do not hand out.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>

#include "drivers/tiltrt40/commands.h"
#include "drivers/tiltrt40/device.h"
#include "scripted_transport.h"

using namespace tiltrt40;
using namespace tiltrt40_test;

namespace {

// GoogleTest builds a new fixture for each test, so no answer or recorded request carries over
// from one test to the next.
class TiltRT40Commands : public ::testing::Test {
protected:
    void SetUp() override { fDevice.SetTransport(&fTransport); }

    // Scripts the next answer.
    void Answer(TBytes aAnswer, TCommandResult aResult = crOK) {
        // The script stays in force until it is replaced, so one call may serve several operations
        // in a row.
        fTransport.Answer = std::move(aAnswer);
        fTransport.Result = aResult;
    }

    TTiltRT40 fDevice;
    TScriptedTransport fTransport;
};

using TOperation = std::function<TCommandResult(TTiltRT40&)>;

// Run binds an operation to its arguments, so operations with different signatures fit one table.
// Expected is the whole request, checksum included.
struct TRequestCase {
    const char* Name;
    TOperation Run;
    TBytes Expected;
};

}  // namespace

TEST_F(TiltRT40Commands, RequestsOnTheWire) {
    // Targets for the getters in the table, which capture them by reference. Their contents are
    // not checked here.
    std::uint8_t address = 0;
    double value = 0.0, other = 0.0;
    TSensorZeroMode mode = szmAbsolute;
    // A request is start byte, length, address, command, an optional data byte and checksum. The
    // length counts everything after the start byte: 04 without data, 05 with one byte. The
    // checksum is the low byte of the sum from the length on: 04 + 01 + 01 = 06 for angle X, and
    // 05 + F0 + 0F + 20 = 124, cut to 24, where it wraps.
    const TRequestCase cases[] = {
        {"angle X", [&](TTiltRT40& d) { return d.GetSensorAngleX(0x01, value); }, {0x77, 0x04, 0x01, 0x01, 0x06}},
        {"angle Y", [&](TTiltRT40& d) { return d.GetSensorAngleY(0x01, value); }, {0x77, 0x04, 0x01, 0x02, 0x07}},
        {"zero mode absolute",
         [](TTiltRT40& d) { return d.SetSensorZeroMode(0x01, szmAbsolute); },
         {0x77, 0x05, 0x01, 0x05, 0x00, 0x0B}},
        {"zero mode relative",
         [](TTiltRT40& d) { return d.SetSensorZeroMode(0x01, szmRelative); },
         {0x77, 0x05, 0x01, 0x05, 0x01, 0x0C}},
        {"store settings", [](TTiltRT40& d) { return d.SaveSensorSettings(0x01); }, {0x77, 0x04, 0x01, 0x0A, 0x0F}},
        {"baud rate 9600",
         [](TTiltRT40& d) { return d.SetSensorBaudRate(0x01, 9600); },
         {0x77, 0x05, 0x01, 0x0B, 0x02, 0x13}},
        {"get zero mode",
         [&](TTiltRT40& d) { return d.GetSensorZeroMode(0x01, mode); },
         {0x77, 0x04, 0x01, 0x0D, 0x12}},
        {"factory settings",
         [](TTiltRT40& d) { return d.RestoreSensorFactorySettings(0x01); },
         {0x77, 0x04, 0x01, 0x0E, 0x13}},
        {"set address",
         [](TTiltRT40& d) { return d.SetSensorAddress(0x01, 0x22); },
         {0x77, 0x05, 0x01, 0x0F, 0x22, 0x37}},
        {"set address, sum wraps",
         [](TTiltRT40& d) { return d.SetSensorAddress(0xF0, 0x20); },
         {0x77, 0x05, 0xF0, 0x0F, 0x20, 0x24}},
        {"get address at 00",
         [&](TTiltRT40& d) { return d.GetSensorAddress(0x00, address); },
         {0x77, 0x04, 0x00, 0x1F, 0x23}},
        {"temperatures, start byte 68",
         [&](TTiltRT40& d) { return d.GetSensorTemperature(0x01, value, other); },
         {0x68, 0x04, 0x01, 0x23, 0x28}},
    };
    for (const TRequestCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Drops the previous case's request, so that the count of one and index 0 below refer to
        // this case.
        fTransport.Requests.clear();
        // With no answer there is nothing to decode: the operation must pass the transport's
        // result on, and only the request matters.
        Answer({}, crNoAnswer);
        EXPECT_EQ(crNoAnswer, c.Run(fDevice));
        // Fatal on purpose: the next line indexes the list.
        ASSERT_EQ(1u, fTransport.Requests.size());
        EXPECT_EQ(c.Expected, fTransport.Requests[0]);
    }
}

TEST_F(TiltRT40Commands, SpeedCodes) {
    // Each supported speed has a one-byte code, and that code is what travels, not the speed
    // itself.
    const std::pair<std::uint32_t, std::uint8_t> cases[] = {
        {2400, 0x00}, {4800, 0x01}, {9600, 0x02}, {19200, 0x03}, {115200, 0x04},
    };
    for (const auto& [baud, code] : cases) {
        SCOPED_TRACE(baud);
        fTransport.Requests.clear();
        // A good status answer, so the whole exchange must end in crOK.
        Answer(Frame77(0x05, 0x0B, {0x00}));
        EXPECT_EQ(crOK, fDevice.SetSensorBaudRate(0x05, baud));
        ASSERT_EQ(1u, fTransport.Requests.size());
        // Length, address, command and code, without the start byte. For 115200 that is 05 + 05 +
        // 0B + 04 = 19 hex.
        const std::uint8_t sum = static_cast<std::uint8_t>(0x05 + 0x05 + 0x0B + code);
        EXPECT_EQ((TBytes{0x77, 0x05, 0x05, 0x0B, code, sum}), fTransport.Requests[0]);
    }
}

struct TAngleCase {
    const char* Name;
    TBytes Answer;
    TCommandResult Expected;
    double Angle;  // meaningful on crOK
};

TEST_F(TiltRT40Commands, PackedDecimalAngles) {
    // The data are a sign byte and three bytes of two decimal digits each: degrees, hundredths,
    // ten-thousandths. 10 12 34 56 gives -(12 + 0.34 + 0.0056) = -12.3456. Of the sign bytes tried
    // only 10 means minus, and the others read as plus. A half-byte above 9 is refused in any of
    // the three, even where plain arithmetic would give a value; bytes after the fourth are
    // ignored.
    const TAngleCase cases[] = {
        {"negative worked example", {0x77, 0x08, 0x01, 0x01, 0x10, 0x12, 0x34, 0x56, 0xB6}, crOK, -12.3456},
        {"positive worked example", {0x77, 0x08, 0x01, 0x02, 0x00, 0x05, 0x00, 0x25, 0x35}, crOK, 5.0025},
        {"sign marker 01 is positive", Frame77(0x01, 0x01, {0x01, 0x12, 0x34, 0x56}), crOK, 12.3456},
        {"sign marker FF is positive", Frame77(0x01, 0x01, {0xFF, 0x12, 0x34, 0x56}), crOK, 12.3456},
        {"sign marker 90 is positive", Frame77(0x01, 0x01, {0x90, 0x00, 0x00, 0x01}), crOK, 0.0001},
        {"largest", Frame77(0x01, 0x01, {0x10, 0x99, 0x99, 0x99}), crOK, -99.9999},
        {"zero", Frame77(0x01, 0x01, {0x00, 0x00, 0x00, 0x00}), crOK, 0.0},
        {"extra data after the angle", Frame77(0x01, 0x01, {0x00, 0x45, 0x00, 0x00, 0x77}), crOK, 45.0},
        {"9A in the degrees", Frame77(0x01, 0x01, {0x00, 0x9A, 0x99, 0x99}), crIncorrectAnswer, 0},
        {"9A in the hundredths", Frame77(0x01, 0x01, {0x00, 0x99, 0x9A, 0x99}), crIncorrectAnswer, 0},
        {"9A in the ten-thousandths", Frame77(0x01, 0x01, {0x00, 0x99, 0x99, 0x9A}), crIncorrectAnswer, 0},
        {"3A in the hundredths", Frame77(0x01, 0x01, {0x00, 0x12, 0x3A, 0x56}), crIncorrectAnswer, 0},
        {"high digit A", Frame77(0x01, 0x01, {0x00, 0x12, 0x34, 0xA6}), crIncorrectAnswer, 0},
        {"valid frame one byte short", Frame77(0x01, 0x01, {0x00, 0x12, 0x34}), crIncorrectAnswer, 0},
        {"valid frame without data", Frame77(0x01, 0x01), crIncorrectAnswer, 0},
        {"bad checksum", {0x77, 0x08, 0x01, 0x01, 0x10, 0x12, 0x34, 0x56, 0xB7}, crIncorrectAnswer, 0},
    };
    for (const TAngleCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Answer(c.Answer);
        // Two different marks that no case can produce, so a write on failure shows up.
        double x = 777.0, y = 888.0;
        // X and Y are given the same answer although their command bytes differ: the angle is
        // taken whatever command byte the answer carries.
        EXPECT_EQ(c.Expected, fDevice.GetSensorAngleX(0x01, x));
        EXPECT_EQ(c.Expected, fDevice.GetSensorAngleY(0x01, y));
        if (c.Expected == crOK) {
            // The angle is put together from decimal parts, so a few units in the last place are
            // tolerated. The marks below must be untouched and are compared exactly.
            EXPECT_DOUBLE_EQ(c.Angle, x);
            EXPECT_DOUBLE_EQ(c.Angle, y);
        } else {
            EXPECT_EQ(777.0, x);
            EXPECT_EQ(888.0, y);
        }
    }
}

struct TZeroModeCase {
    const char* Name;
    TBytes Answer;
    TCommandResult Expected;
    TSensorZeroMode Mode;  // on crOK
};

TEST_F(TiltRT40Commands, ZeroModeReadsAs00OrFF) {
    // Relative is written as 01 but read back as FF; a 01 in an answer is refused. A valid frame
    // without data is refused too.
    const TZeroModeCase cases[] = {
        {"00 absolute", Frame77(0x01, 0x0D, {0x00}), crOK, szmAbsolute},
        {"FF relative, worked example", {0x77, 0x05, 0x01, 0x0D, 0xFF, 0x12}, crOK, szmRelative},
        {"01 is what is written, not what is read", Frame77(0x01, 0x0D, {0x01}), crIncorrectAnswer, szmAbsolute},
        {"80", Frame77(0x01, 0x0D, {0x80}), crIncorrectAnswer, szmAbsolute},
        {"no data byte", Frame77(0x01, 0x0D), crIncorrectAnswer, szmAbsolute},
    };
    for (const TZeroModeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Answer(c.Answer);
        // Start from the other mode, so that a crOK must have written it.
        for (TSensorZeroMode initial : {szmAbsolute, szmRelative}) {
            TSensorZeroMode mode = initial;
            EXPECT_EQ(c.Expected, fDevice.GetSensorZeroMode(0x01, mode));
            // On failure the mode must still be the one the caller put in.
            EXPECT_EQ(c.Expected == crOK ? c.Mode : initial, mode);
        }
    }
}

TEST_F(TiltRT40Commands, StatusByte) {
    // These four share one way of reading the answer: the byte at offset 4 is a status, 00 for
    // success and anything else for a refusal by the sensor.
    const std::pair<const char*, TOperation> operations[] = {
        {"baud rate", [](TTiltRT40& d) { return d.SetSensorBaudRate(0x01, 19200); }},
        {"set zero mode", [](TTiltRT40& d) { return d.SetSensorZeroMode(0x01, szmRelative); }},
        {"store settings", [](TTiltRT40& d) { return d.SaveSensorSettings(0x01); }},
        {"factory settings", [](TTiltRT40& d) { return d.RestoreSensorFactorySettings(0x01); }},
    };
    // The frame is checked before the status: the last answer has status 00, but its sum should be
    // 10 and not 11. All carry command 0A, which three of the four operations do not send, so the
    // command byte is not compared.
    const std::pair<TBytes, TCommandResult> answers[] = {
        {{0x77, 0x05, 0x01, 0x0A, 0x00, 0x10}, crOK},
        {Frame77(0x01, 0x0A, {0x00, 0x55}), crOK},
        {Frame77(0x01, 0x0A, {0x01}), crCommandFailed},
        {Frame77(0x01, 0x0A, {0xFF}), crCommandFailed},
        {Frame77(0x01, 0x0A), crIncorrectAnswer},  // offset 4 would be the checksum
        {{0x77, 0x05, 0x01, 0x0A, 0x00, 0x11}, crIncorrectAnswer},
    };
    for (const auto& [name, run] : operations) {
        for (const auto& [answer, expected] : answers) {
            // Reading answer[4] needs at least five bytes, which even the answer without data has.
            SCOPED_TRACE(::testing::Message()
                         << name << ", answer of " << answer.size() << " bytes, byte 4 " << int(answer[4]));
            Answer(answer);
            EXPECT_EQ(expected, run(fDevice));
        }
    }
}

TEST_F(TiltRT40Commands, SetAddressChecksTheFrameOnly) {
    // The data byte may be anything or absent, and the answer may come from the old address or the
    // new one. Only the last is refused, as its sum is 16 and not 17.
    const std::pair<TBytes, TCommandResult> answers[] = {
        {Frame77(0x01, 0x0F, {0x00}), crOK},
        {Frame77(0x01, 0x0F, {0x01}), crOK},
        {Frame77(0x01, 0x0F, {0xFF}), crOK},
        {Frame77(0x22, 0x0F), crOK},
        {{0x77, 0x05, 0x01, 0x0F, 0x01, 0x17}, crIncorrectAnswer},
    };
    for (const auto& [answer, expected] : answers) {
        SCOPED_TRACE(answer.size());
        Answer(answer);
        EXPECT_EQ(expected, fDevice.SetSensorAddress(0x01, 0x22));
    }
}

TEST_F(TiltRT40Commands, AddressQueryLearnsTheAnsweringSensor) {
    // The request goes to address 00, and the sensor at 07 puts its own address in the answer's
    // header; there is no data byte.
    Answer({0x77, 0x04, 0x07, 0x1F, 0x2A});
    std::uint8_t current = 0x55;
    EXPECT_EQ(crOK, fDevice.GetSensorAddress(0x00, current));
    EXPECT_EQ(0x07, current);
    EXPECT_EQ((TBytes{0x77, 0x04, 0x00, 0x1F, 0x23}), fTransport.Requests.back());

    // The command object holds the address it was made with until an answer arrives, and then the
    // address of the sensor that answered.
    TGetSensorAddressCommand command(0x00);
    EXPECT_EQ(0x00, command.Address());
    EXPECT_EQ(crOK, command.Send(&fTransport));
    EXPECT_EQ(0x07, command.Address());
}

TEST_F(TiltRT40Commands, BigEndianTemperatures) {
    // Two IEEE single-precision numbers, high byte first: 41C80000 is 25.0 and C0600000 is -3.5.
    // Both are exact, so they can be compared without tolerance.
    Answer({0x68, 0x0C, 0x01, 0x23, 0x41, 0xC8, 0x00, 0x00, 0xC0, 0x60, 0x00, 0x00, 0x59});
    double x = 0.0, y = 0.0;
    EXPECT_EQ(crOK, fDevice.GetSensorTemperature(0x01, x, y));
    EXPECT_EQ(25.0, x);
    EXPECT_EQ(-3.5, y);

    // A short frame, and a 77 answer, leave both values alone.
    for (const TBytes& bad : {Frame(0x68, 0x01, 0x23, {0x41, 0xC8, 0x00, 0x00, 0xC0, 0x60, 0x00}),
                              Frame(0x77, 0x01, 0x23, {0x41, 0xC8, 0x00, 0x00, 0xC0, 0x60, 0x00, 0x00})}) {
        // The good reading above is still in x and y and serves as the mark that must survive.
        Answer(bad);
        EXPECT_EQ(crIncorrectAnswer, fDevice.GetSensorTemperature(0x01, x, y));
        EXPECT_EQ(25.0, x);
        EXPECT_EQ(-3.5, y);
    }
}

TEST_F(TiltRT40Commands, TemperatureBitPatternsAreTakenAsTheyAre) {
    // Quiet NaN with a payload, negative infinity; then signalling NaN, largest finite.
    const std::pair<std::uint32_t, std::uint32_t> patterns[] = {
        {0x7FC00001u, 0xFF800000u},
        {0x7F800001u, 0x7F7FFFFFu},
    };
    for (const auto& [bitsX, bitsY] : patterns) {
        SCOPED_TRACE(::testing::Message() << std::hex << bitsX << " " << bitsY);
        // Shifts the wanted byte down and keeps the low eight bits: 7FC00001 shifted by 24 gives
        // 7F.
        const auto byte = [](std::uint32_t aBits, int aShift) { return static_cast<std::uint8_t>(aBits >> aShift); };
        Answer(Frame(0x68, 0x01, 0x23,
                     {byte(bitsX, 24), byte(bitsX, 16), byte(bitsX, 8), byte(bitsX, 0), byte(bitsY, 24),
                      byte(bitsY, 16), byte(bitsY, 8), byte(bitsY, 0)}));
        // Uses the command itself, because the device operation returns doubles and the exact
        // float bits can only be seen here.
        TGetSensorTemperatureCommand command(0x01);
        ASSERT_EQ(crOK, command.Send(&fTransport));
        // Compared as integers: a NaN is unequal to itself, and its payload would not show in a
        // floating-point comparison.
        EXPECT_EQ(bitsX, std::bit_cast<std::uint32_t>(command.TempX()));
        EXPECT_EQ(bitsY, std::bit_cast<std::uint32_t>(command.TempY()));

        double x = 0.0, y = 0.0;
        EXPECT_EQ(crOK, fDevice.GetSensorTemperature(0x01, x, y));
        // X is a NaN in both patterns, so only the kind of value is checked after the widening to
        // double. Y is never a NaN, and widening a float loses nothing, so it can be compared
        // directly.
        EXPECT_TRUE(std::isnan(x));
        EXPECT_EQ(static_cast<double>(command.TempY()), y);
    }
}
