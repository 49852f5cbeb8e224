/*
 * Drives the ZLT device class through a scripted transport and checks both directions: the exact
 * request bytes each operation sends, and what it makes of an answer. A test scripts a transport
 * result and an answer, calls the device, then looks at the returned code, the out arguments and
 * the recorded requests. Requests pile up in the fixture's transport, so tests that count them
 * across cases clear the list first. Refused and missing operations are recognised by an empty
 * list, failed queries by out arguments that keep their starting values.
 */
#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "drivers/tiltzlt/device.h"
#include "scripted_transport.h"

using namespace tiltzlt;
using namespace tiltzlt_test;

namespace {

class TiltZLTDevice : public ::testing::Test {
protected:
    // Runs after both members are constructed, so each test starts with a device already connected
    // to its own transport.
    TiltZLTDevice() { fDevice.SetTransport(&fTransport); }

    TTiltZLT fDevice;
    TScriptedTransport fTransport;
};

}  // namespace

TEST(TiltZLTDeviceClass, NameAndKind) {
    // The kind is read after both Init calls, base class first, so the check sees the value that
    // stands once the derived class has had its turn.
    TCustomDevice::Init();
    TTiltZLT::Init();
    EXPECT_EQ(1, DeviceKind);
    EXPECT_EQ("Инклинометр цифровой ВЕКТ. ЗЛТ", TTiltZLT().DeviceName());
}

// One request per operation, byte for byte: destination at offset 1, length
// N - 4, AF, request marker, code high byte first, data, checksum of 3 ... N-2.
TEST_F(TiltZLTDevice, EveryOperationSendsItsFrame) {
    struct TCase {
        const char* Name;
        std::function<TCommandResult(TTiltZLT&)> Operation;
        TBytes Request;
    };
    // Targets for the query lambdas, which capture them by reference; their values are not checked
    // in this test.
    double x = 0, y = 0;
    std::uint8_t address = 0;
    // In the first frame the 9 bytes give length 05, and AF + 01 + 05 gives the checksum B5. The
    // destination lies outside the sum, so the address queries to 01 and 00 both end in B1. The
    // line speed request goes to destination 00, although the call names sensor 11.
    const TCase cases[] = {
        {"set address 05 on 01",
         [](TTiltZLT& d) { return d.SetSensorAddress(0x01, 0x05); },
         {0xA1, 0x01, 0x05, 0xAF, 0x00, 0x00, 0x01, 0x05, 0xB5}},
        {"address query to 01",
         [&](TTiltZLT& d) { return d.GetSensorAddress(0x01, address); },
         {0xA1, 0x01, 0x04, 0xAF, 0x00, 0x00, 0x02, 0xB1}},
        {"address query to 00",
         [&](TTiltZLT& d) { return d.GetSensorAddress(0x00, address); },
         {0xA1, 0x00, 0x04, 0xAF, 0x00, 0x00, 0x02, 0xB1}},
        {"line speed 9600 for sensor 11",
         [](TTiltZLT& d) { return d.SetSensorBaudRate(0x11, 9600); },
         {0xA1, 0x00, 0x05, 0xAF, 0x00, 0x00, 0x03, 0x06, 0xB8}},
        {"angle X of 01",
         [&](TTiltZLT& d) { return d.GetSensorAngleX(0x01, x); },
         {0xA1, 0x01, 0x04, 0xAF, 0x00, 0x00, 0x04, 0xB3}},
        {"angle Y of 22",
         [&](TTiltZLT& d) { return d.GetSensorAngleY(0x22, y); },
         {0xA1, 0x22, 0x04, 0xAF, 0x00, 0x00, 0x05, 0xB4}},
        {"filter constant 6 on 01",
         [](TTiltZLT& d) { return d.SetSensorFilterConstant(0x01, 6); },
         {0xA1, 0x01, 0x05, 0xAF, 0x00, 0x00, 0x0A, 0x06, 0xBF}},
        {"filter constant 30 on 01",
         [](TTiltZLT& d) { return d.SetSensorFilterConstant(0x01, 30); },
         {0xA1, 0x01, 0x05, 0xAF, 0x00, 0x00, 0x0A, 0x1E, 0xD7}},
        {"temperature of FE",
         [&](TTiltZLT& d) { return d.GetSensorTemperature(0xFE, x, y); },
         {0xA1, 0xFE, 0x04, 0xAF, 0x00, 0x00, 0x0B, 0xBA}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fTransport.Requests.clear();
        // The result is dropped on purpose: only the request matters here, and it is recorded
        // whatever becomes of the answer.
        c.Operation(fDevice);
        ASSERT_EQ(1u, fTransport.Requests.size());
        EXPECT_EQ(c.Request, fTransport.Requests[0]);
        // An answer has its length byte at offset 2, and one byte more than it counts follows it:
        // in an 8-byte answer the length is 04 and 5 bytes come after it.
        EXPECT_EQ(2, fTransport.LastReceiveLenPos);
        EXPECT_EQ(1, fTransport.LastReceiveLenRest);
    }
}

TEST_F(TiltZLTDevice, AddressQueryReturnsTheSourceOfTheAnswer) {
    // Starts at a value neither answer contains, so an address that was never written would show.
    std::uint8_t address = 0xEE;
    fTransport.Script(crOK, {0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x02, 0x04});
    EXPECT_EQ(crOK, fDevice.GetSensorAddress(0x01, address));
    EXPECT_EQ(0x01, address);

    // The query goes to 00 and yields 07, so the result comes from offset 3 of the answer and is
    // not an echo of the argument.
    fTransport.Script(crOK, {0xA1, 0xAF, 0x04, 0x07, 0x01, 0x00, 0x02, 0x0A});
    EXPECT_EQ(crOK, fDevice.GetSensorAddress(0x00, address));
    EXPECT_EQ(0x07, address);
}

// Setting commands take any valid frame as done, whatever its data says.
TEST_F(TiltZLTDevice, SettingsAcceptAnyValidFrame) {
    // The checksum of an answer starts at offset 3, the source address: 01 + 01 + 00 + 01 gives
    // 03.
    fTransport.Script(crOK, {0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x01, 0x03});
    EXPECT_EQ(crOK, fDevice.SetSensorAddress(0x01, 0x05));
    // Data byte FF does not turn the setting into a failure.
    fTransport.Script(crOK, Framed({0xA1, 0xAF, 0x05, 0x01, 0x01, 0x00, 0x01, 0xFF}));
    EXPECT_EQ(crOK, fDevice.SetSensorAddress(0x01, 0x05));
    fTransport.Script(crOK, Framed({0xA1, 0xAF, 0x05, 0x11, 0x01, 0x00, 0x03, 0x01}));
    EXPECT_EQ(crOK, fDevice.SetSensorBaudRate(0x11, 2400));
    fTransport.Script(crOK, Framed({0xA1, 0xAF, 0x05, 0x01, 0x01, 0x00, 0x0A, 0x07}));
    EXPECT_EQ(crOK, fDevice.SetSensorFilterConstant(0x01, 10));
    // ... but not the answer of another command.
    fTransport.Script(crOK, {0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x02, 0x04});
    // The scripted frame is sound, with 01 + 01 + 00 + 02 giving 04, but it carries code 02 where
    // the request had 01. The code alone causes the refusal.
    EXPECT_EQ(crIncorrectAnswer, fDevice.SetSensorAddress(0x01, 0x05));
}

TEST_F(TiltZLTDevice, AnglesOfBothAxes) {
    double x = 0, y = 0;
    // Scale 03 and mantissa 00 00 30 39, which is 12345, give 12345 / 1000 = 12.345.
    fTransport.Script(crOK, {0xA1, 0xAF, 0x09, 0x01, 0x01, 0x00, 0x04, 0x03, 0x00, 0x00, 0x30, 0x39, 0x72});
    EXPECT_EQ(crOK, fDevice.GetSensorAngleX(0x01, x));
    EXPECT_EQ(12.345, x);
    // Same scale with mantissa FF FF CF C7, which is -12345 as a signed 32-bit number, under the Y
    // axis's own code 05.
    fTransport.Script(crOK, Framed({0xA1, 0xAF, 0x09, 0x01, 0x01, 0x00, 0x05, 0x03, 0xFF, 0xFF, 0xCF, 0xC7}));
    EXPECT_EQ(crOK, fDevice.GetSensorAngleY(0x01, y));
    EXPECT_EQ(-12.345, y);
}

TEST_F(TiltZLTDevice, TemperatureGoesToBothOutArguments) {
    const struct {
        std::uint8_t Raw;
        double Celsius;
    } cases[] = {{0x4B, 25}, {0x00, -50}, {0x32, 0}, {0xFF, 205}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Celsius);
        fTransport.Script(crOK, Framed({0xA1, 0xAF, 0x05, 0x01, 0x01, 0x00, 0x0B, c.Raw}));
        // Two different starting values, neither of them a possible reading, show that both
        // arguments are written.
        double first = 1000, second = 2000;
        ASSERT_EQ(crOK, fDevice.GetSensorTemperature(0x01, first, second));
        EXPECT_EQ(c.Celsius, first);
        EXPECT_EQ(c.Celsius, second);
    }
    // The worked example, checksum included.
    fTransport.Script(crOK, {0xA1, 0xAF, 0x05, 0x01, 0x01, 0x00, 0x0B, 0x4B, 0x58});
    double first = 0, second = 0;
    EXPECT_EQ(crOK, fDevice.GetSensorTemperature(0x01, first, second));
    EXPECT_EQ(25.0, first);
}

TEST_F(TiltZLTDevice, LineSpeedCodes) {
    const struct {
        std::uint32_t BaudRate;
        std::uint8_t Code;
    } supported[] = {{2400, 0x04}, {4800, 0x05}, {9600, 0x06}, {11400, 0x07}, {19200, 0x08}, {38400, 0x09}};
    for (const auto& s : supported) {
        SCOPED_TRACE(s.BaudRate);
        fTransport.Requests.clear();
        fDevice.SetSensorBaudRate(0x42, s.BaudRate);
        ASSERT_EQ(1u, fTransport.Requests.size());
        // Destination is 00 for sensor 42 too, so the address argument leaves no trace in the
        // frame. Framed appends the checksum.
        EXPECT_EQ(Framed({0xA1, 0x00, 0x05, 0xAF, 0x00, 0x00, 0x03, s.Code}), fTransport.Requests[0]);
    }

    fTransport.Requests.clear();
    // Only exact matches are accepted: 14400 lies between two supported speeds and is refused, not
    // rounded to a neighbour.
    for (const std::uint32_t refused : {0u, 1200u, 14400u, 57600u, 115200u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(crWrongParameter, fDevice.SetSensorBaudRate(0x01, refused));
    }
    // The speed is checked before anything is sent, so a refused one never reaches the sensor.
    EXPECT_TRUE(fTransport.Requests.empty());
}

TEST_F(TiltZLTDevice, FilterConstantRange) {
    // The accepted range is 6 to 30 with both ends included; 5 and 31 are its nearest neighbours
    // outside.
    for (const std::uint8_t refused : {0, 5, 31, 255}) {
        // Widened to int so that the trace shows a number and not a character.
        SCOPED_TRACE(int{refused});
        EXPECT_EQ(crWrongParameter, fDevice.SetSensorFilterConstant(0x01, refused));
    }
    EXPECT_TRUE(fTransport.Requests.empty());
    // One scripted answer serves both calls below, as the transport gives it again for each
    // request.
    fTransport.Script(crOK, Framed({0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x0A}));
    EXPECT_EQ(crOK, fDevice.SetSensorFilterConstant(0x01, 6));
    EXPECT_EQ(crOK, fDevice.SetSensorFilterConstant(0x01, 30));
    EXPECT_EQ(2u, fTransport.Requests.size());
}

TEST_F(TiltZLTDevice, MissingOperationsSendNothing) {
    // Differs from the mode passed to the setter, and must still hold this value after the refused
    // query.
    TSensorZeroMode mode = szmRelative;
    EXPECT_EQ(crNotImplemented, fDevice.SetSensorZeroMode(0x01, szmAbsolute));
    EXPECT_EQ(crNotImplemented, fDevice.GetSensorZeroMode(0x01, mode));
    EXPECT_EQ(crNotImplemented, fDevice.SaveSensorSettings(0x01));
    EXPECT_EQ(crNotImplemented, fDevice.RestoreSensorFactorySettings(0x01));
    EXPECT_EQ(szmRelative, mode);
    EXPECT_TRUE(fTransport.Requests.empty());
}

// Every query, on every outcome but crOK, leaves the caller's variables alone.
TEST_F(TiltZLTDevice, OutArgumentsKeptOnFailure) {
    // TransportResult is what the transport reports and Expected what the device must return. They
    // differ only for the bad frame, where the transport succeeds and the frame check refuses the
    // answer: its bytes from offset 3 sum to 02, not 00.
    struct TOutcome {
        const char* Name;
        TCommandResult TransportResult;
        TBytes Answer;
        TCommandResult Expected;
    };
    const TOutcome outcomes[] = {
        {"no answer", crNoAnswer, {}, crNoAnswer},
        {"serial error", crSerialError, {}, crSerialError},
        {"short read", crIncorrectAnswer, {0xA1, 0xAF}, crIncorrectAnswer},
        {"transport carries nothing", crNotImplemented, {}, crNotImplemented},
        {"bad frame", crOK, {0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, 0x00, 0x00}, crIncorrectAnswer},
    };
    // Gives the queries one signature, so a single check can run them; each lambda uses just the
    // arguments its query fills.
    struct TQuery {
        std::uint16_t Code;
        std::function<TCommandResult(TTiltZLT&, double&, double&, std::uint8_t&)> Run;
    };
    const TQuery queries[] = {
        {0x0002, [](TTiltZLT& d, double&, double&, std::uint8_t& a) { return d.GetSensorAddress(1, a); }},
        {0x0004, [](TTiltZLT& d, double& v, double&, std::uint8_t&) { return d.GetSensorAngleX(1, v); }},
        {0x0005, [](TTiltZLT& d, double& v, double&, std::uint8_t&) { return d.GetSensorAngleY(1, v); }},
        {0x000B, [](TTiltZLT& d, double& v, double& w, std::uint8_t&) { return d.GetSensorTemperature(1, v, w); }},
    };
    for (const TQuery& q : queries) {
        SCOPED_TRACE(q.Code);
        // Creates fresh variables on each call, so one outcome cannot hide a change made by
        // another. Both doubles are exact in binary and can be compared for equality.
        auto expectUntouched = [&](TTiltZLT& aDevice, TCommandResult aExpected) {
            double first = 111.5, second = 222.5;
            std::uint8_t address = 0xEE;
            EXPECT_EQ(aExpected, q.Run(aDevice, first, second, address));
            EXPECT_EQ(111.5, first);
            EXPECT_EQ(222.5, second);
            EXPECT_EQ(0xEE, address);
        };
        for (const TOutcome& o : outcomes) {
            SCOPED_TRACE(o.Name);
            fTransport.Script(o.TransportResult, o.Answer);
            expectUntouched(fDevice, o.Expected);
        }
        // A valid frame of this query without its data (but the address query,
        // whose answer is complete without data, is not in this case).
        if (q.Code != 0x0002) {
            SCOPED_TRACE("frame without data");
            // The frame carries the query's own code, so it passes the frame check and is refused
            // for its missing data alone. The cast loses nothing, as the codes in the table fit in
            // one byte.
            fTransport.Script(crOK, Framed({0xA1, 0xAF, 0x04, 0x01, 0x01, 0x00, static_cast<std::uint8_t>(q.Code)}));
            expectUntouched(fDevice, crIncorrectAnswer);
        }
        SCOPED_TRACE("no transport");
        // SetTransport is never called on this one; the query must then return a result code
        // instead of using a null transport.
        TTiltZLT unconnected;
        expectUntouched(unconnected, crInternalError);
    }
}

// A failure that is not a result (here: memory exhausted in the transport)
// leaves the operation as it is; the command is still freed, which the leak
// checker of the sanitizer build verifies.
TEST_F(TiltZLTDevice, ExceptionPassesThrough) {
    class TThrowingTransport : public TCustomDeviceTransport {
    public:
        TCommandResult SendCommand(TCustomDeviceCommand&) override { throw std::bad_alloc(); }
    } throwing;
    // Replaces the fixture's transport. The local object is gone before the fixture's device is,
    // so the device must not send anything after this test body.
    fDevice.SetTransport(&throwing);
    double angle = 1.5;
    EXPECT_THROW(fDevice.GetSensorAngleX(0x01, angle), std::bad_alloc);
    // The exception leaves before any value is stored, so the caller's variable is kept here as
    // well.
    EXPECT_EQ(1.5, angle);
}
