/*
 * Checks the rules that TTiltRT40 keeps across its operations, whatever the command: out-arguments
 * change only on success, nothing runs without a transport, refused arguments send nothing, and an
 * exception passes through. A table of getters, each with an answer that would succeed, lets one
 * loop apply the same rule to all of them. Every getter works on a TOutValues whose starting
 * contents differ from what its good answer decodes to, so comparing with a fresh TOutValues shows
 * whether anything was written.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "drivers/tiltrt40/device.h"
#include "scripted_transport.h"

using namespace tiltrt40;
using namespace tiltrt40_test;

namespace {

// Caller's values before an operation; a failed operation must leave them.
struct TOutValues {
    std::uint8_t Address = 0x5A;
    double AngleX = 11.5;
    double AngleY = -22.5;
    TSensorZeroMode ZeroMode = szmRelative;
    double TempX = 33.25;
    double TempY = -44.75;

    // Compares member by member with ==, so none of the starting values may be a NaN.
    bool operator==(const TOutValues&) const = default;
};

// Run passes a getter only the fields it fills, which gives getters with different out-arguments
// one signature.
struct TGetter {
    const char* Name;
    std::function<TCommandResult(TTiltRT40&, TOutValues&)> Run;
    TBytes GoodAnswer;  // an answer that would change the out-values
};

// The good answers decode to address 07, angles -12.3456 and 5.0025, absolute mode, and
// temperatures 25.0 and -3.5. A new entry must also decode to something other than the starting
// values, or the success check in OutArgumentsChangeOnlyOnOK fails.
const TGetter kGetters[] = {
    {"GetSensorAddress", [](TTiltRT40& d, TOutValues& v) { return d.GetSensorAddress(0x00, v.Address); },
     Frame77(0x07, 0x1F)},
    {"GetSensorAngleX", [](TTiltRT40& d, TOutValues& v) { return d.GetSensorAngleX(0x01, v.AngleX); },
     Frame77(0x01, 0x01, {0x10, 0x12, 0x34, 0x56})},
    {"GetSensorAngleY", [](TTiltRT40& d, TOutValues& v) { return d.GetSensorAngleY(0x01, v.AngleY); },
     Frame77(0x01, 0x02, {0x00, 0x05, 0x00, 0x25})},
    {"GetSensorZeroMode", [](TTiltRT40& d, TOutValues& v) { return d.GetSensorZeroMode(0x01, v.ZeroMode); },
     Frame77(0x01, 0x0D, {0x00})},
    {"GetSensorTemperature", [](TTiltRT40& d, TOutValues& v) { return d.GetSensorTemperature(0x01, v.TempX, v.TempY); },
     Frame(0x68, 0x01, 0x23, {0x41, 0xC8, 0x00, 0x00, 0xC0, 0x60, 0x00, 0x00})},
};

}  // namespace

TEST(TiltRT40Device, NameAndKind) {
    TCustomDevice::Init();
    TTiltRT40::Init();
    // Read only after both Init calls have run, the base class first.
    EXPECT_EQ(1, DeviceKind);
    TTiltRT40 device;
    EXPECT_EQ("Инклинометр цифровой ВЕКТ РТ40", device.DeviceName());
    // A new device has no transport; one must be set before any operation can run.
    EXPECT_EQ(nullptr, device.Transport());
}

TEST(TiltRT40Device, OutArgumentsChangeOnlyOnOK) {
    for (const TGetter& getter : kGetters) {
        SCOPED_TRACE(getter.Name);
        // Broken frame: the good answer with its checksum off by one.
        TBytes corrupted = getter.GoodAnswer;
        // The sum is a byte, so the cast lets FF wrap to 00, which is still a wrong checksum.
        corrupted.back() = static_cast<std::uint8_t>(corrupted.back() + 1);
        // The first three pair a perfect answer with a failed transfer: the transport's result
        // must win over the bytes. In the last the transfer succeeds and only the checksum can
        // stop the getter.
        const std::pair<TBytes, TCommandResult> failures[] = {
            {getter.GoodAnswer, crNoAnswer},
            {getter.GoodAnswer, crSerialError},
            {getter.GoodAnswer, crIncorrectAnswer},
            {corrupted, crOK},
        };
        for (const auto& [answer, transportResult] : failures) {
            // Everything is new in each round, so the single recorded request below belongs to
            // this call: a failure is not retried.
            TTiltRT40 device;
            TScriptedTransport transport(answer, transportResult);
            device.SetTransport(&transport);
            TOutValues values;
            EXPECT_NE(crOK, getter.Run(device, values));
            EXPECT_TRUE(values == TOutValues{});
            EXPECT_EQ(1u, transport.Requests.size());
        }
        // The same answer, whole, does change them: the check above is not vacuous.
        TTiltRT40 device;
        TScriptedTransport transport(getter.GoodAnswer);
        device.SetTransport(&transport);
        TOutValues values;
        EXPECT_EQ(crOK, getter.Run(device, values));
        EXPECT_FALSE(values == TOutValues{});
    }
}

TEST(TiltRT40Device, WithoutTransportNothingRuns) {
    TTiltRT40 device;
    // One set of values for all getters is enough, since none of them may write; the check after
    // the loop covers them together.
    TOutValues values;
    for (const TGetter& getter : kGetters) {
        SCOPED_TRACE(getter.Name);
        EXPECT_EQ(crInternalError, getter.Run(device, values));
    }
    EXPECT_TRUE(values == TOutValues{});
    EXPECT_EQ(crInternalError, device.SetSensorAddress(0x01, 0x02));
    EXPECT_EQ(crInternalError, device.SetSensorBaudRate(0x01, 9600));
    EXPECT_EQ(crInternalError, device.SetSensorZeroMode(0x01, szmAbsolute));
    EXPECT_EQ(crInternalError, device.SaveSensorSettings(0x01));
    EXPECT_EQ(crInternalError, device.RestoreSensorFactorySettings(0x01));
}

TEST(TiltRT40Device, RefusedArgumentsSendNothing) {
    TTiltRT40 device;
    // The script holds a good status answer, so a refusal must come from the device's own check
    // and not from the exchange.
    TScriptedTransport transport(Frame77(0x01, 0x0B, {0x00}));
    device.SetTransport(&transport);
    // 11400 and 38400 are on the program's speed list, but this family has no code for them.
    for (std::uint32_t baud : {11400u, 38400u, 0u, 9601u, 57600u, 4294967295u}) {
        SCOPED_TRACE(baud);
        EXPECT_EQ(crWrongParameter, device.SetSensorBaudRate(0x01, baud));
    }
    // Neither value is a mode. FF is refused as well, although it is the byte that stands for
    // relative in an answer.
    EXPECT_EQ(crWrongParameter, device.SetSensorZeroMode(0x01, static_cast<TSensorZeroMode>(2)));
    EXPECT_EQ(crWrongParameter, device.SetSensorZeroMode(0x01, static_cast<TSensorZeroMode>(0xFF)));
    // Fails with its own code even though a transport is set and the arguments look ordinary.
    EXPECT_EQ(crNotImplemented, device.SetSensorFilterConstant(0x01, 10));
    // The transport was shared by all the calls above, so this one check covers every refusal.
    EXPECT_TRUE(transport.Requests.empty());
}

TEST(TiltRT40Device, ExceptionLeavesTheOperationAndTheOutArguments) {
    // The command is freed on the way out: the leak checker of the sanitizer
    // build reports it otherwise.
    for (const TGetter& getter : kGetters) {
        SCOPED_TRACE(getter.Name);
        TTiltRT40 device;
        // The answer is one that would have changed the values, so their staying the same is due
        // to the exception.
        TScriptedTransport transport(getter.GoodAnswer);
        transport.Throw = true;
        device.SetTransport(&transport);
        TOutValues values;
        EXPECT_THROW(getter.Run(device, values), std::runtime_error);
        EXPECT_TRUE(values == TOutValues{});
        // The request is recorded before the transport throws, which shows that the exception came
        // from the exchange itself.
        EXPECT_EQ(1u, transport.Requests.size());
    }
}
