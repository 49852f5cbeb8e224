// The Win32 serial backend and the transport on the COM port of the
// simulated line (wine_line.h; the Linux side maps it and names it in
// TARVEL_WINE_PORT): every result of one exchange, each speed the drivers use
// through the driver DLLs, a port held by another handle, the port list.
//
// Where Wine does otherwise than Windows, the test says so and checks what
// Wine does, so that a change on either side shows.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "com_port_transport.h"
#include "inclinometer_drivers.h"
#include "serial_port.h"
#include "wine_line.h"
#include "windows_test_support.h"

using namespace wine_line;

namespace {

using TBytes = std::vector<std::uint8_t>;

constexpr std::int32_t kReadTimeoutMs = 1000;

// A first-family request for the X angle of aAddress, read with that
// family's answer layout (the length byte at 1, L - 1 bytes after it).
class TAngleRequest : public TCustomDeviceCommand {
public:
    explicit TAngleRequest(std::uint8_t aAddress) {
        fReceiveLenPos = 1;
        fReceiveLenRest = -1;
        for (std::uint8_t byte : {std::uint8_t{0x77}, std::uint8_t{0x04}, aAddress, std::uint8_t{0x01},
                                  static_cast<std::uint8_t>(0x05 + aAddress)})
            fRequest.WriteByte(byte);
    }
    TBytes Answer() const { return {Response().Memory(), Response().Memory() + Response().Size()}; }
};

// The whole answer of aAddress to TAngleRequest: start byte, length 8, the
// address, the command, four bytes of angle, the sum of the bytes between.
void ExpectAngleAnswer(const TBytes& aAnswer, std::uint8_t aAddress) {
    ASSERT_EQ(9u, aAnswer.size());
    EXPECT_EQ(0x77, aAnswer[0]);
    EXPECT_EQ(0x08, aAnswer[1]);
    EXPECT_EQ(aAddress, aAnswer[2]);
    EXPECT_EQ(0x01, aAnswer[3]);
    std::uint8_t sum = 0;
    for (std::size_t i = 1; i < 8; ++i) sum = static_cast<std::uint8_t>(sum + aAnswer[i]);
    EXPECT_EQ(sum, aAnswer[8]);
}

std::wstring DevicePath(const std::string& aPort) { return L"\\\\.\\" + std::wstring(aPort.begin(), aPort.end()); }

// Reads and drops whatever the line left queued on the closed port (the
// rest of an answer that an exchange gave up on), so that the next case
// starts clean, whenever the line notices that a client went.
void Drain(const std::string& aPort) {
    const HANDLE port =
        ::CreateFileW(DevicePath(aPort).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, port) << "error " << ::GetLastError();
    COMMTIMEOUTS atOnce{};  // a read returns at once with what is there
    atOnce.ReadIntervalTimeout = MAXDWORD;
    ASSERT_TRUE(::SetCommTimeouts(port, &atOnce));
    std::uint8_t buffer[256];
    DWORD read = 0;
    while (::ReadFile(port, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    }
    ::CloseHandle(port);
}

bool Lists(const std::vector<std::string>& aPorts, const std::string& aPort) {
    return std::find(aPorts.begin(), aPorts.end(), aPort) != aPorts.end();
}

class ComPort : public ::testing::Test {
protected:
    void SetUp() override {
        const char* port = std::getenv(kPortVariable);
        ASSERT_NE(nullptr, port) << kPortVariable << " names the COM port of the simulated line";
        fPort = port;
        fTransport.SetDelayBeforeRead(TComPortDeviceTransport::kMinDelayBeforeReadMs);
    }

    std::string fPort;
    TComPortDeviceTransport fTransport;  // outlives the drivers of each test
};

TEST_F(ComPort, EveryResultOfAnExchange) {
    struct TCase {
        const char* fName;
        std::uint8_t fAddress;
        TCommandResult fResult;
        // How long the answer may go on arriving after the exchange ended:
        // the next case waits for it, then drains it.
        int fSettleMs = 0;
    };
    const TCase cases[] = {
        {"answer", kAnswering, crOK},
        {"answer in pieces while it is read", kSplit, crOK},
        // No gap limit before the first byte: only the total timeout counts.
        {"first byte 400 ms late", kLate, crOK},
        {"silence", kSilent, crNoAnswer},
        {"answer stops before its length byte", kCutHead, crNoAnswer},
        {"rest cut short", kCutRest, crIncorrectAnswer},
        {"gap over 50 ms in the rest", kGap, crIncorrectAnswer, 2 * kGapMs + 300},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fName);
        ASSERT_NO_FATAL_FAILURE(Drain(fPort));
        ASSERT_TRUE(fTransport.OpenPort(fPort, kBaudRate, kReadTimeoutMs))
            << "cause " << int{fTransport.LastOpenError().fCause};
        TAngleRequest request(c.fAddress);
        EXPECT_EQ(c.fResult, fTransport.SendCommand(request));
        EXPECT_GE(request.Response().Capacity(), TComPortDeviceTransport::kResponseBufferSize);
        if (c.fResult == crOK) ExpectAngleAnswer(request.Answer(), c.fAddress);
        ::Sleep(static_cast<DWORD>(c.fSettleMs));
        fTransport.ClosePort();
    }
}

TEST_F(ComPort, AnAnswerLongerThanTheBufferIsReadToItsEndAndTheRestStaysQueued) {
    // kLong's 64 stray bytes start with 00 FF: a length byte announcing 254
    // more. The buffer takes 64 bytes; the true answer stays queued, and the
    // next exchange (to a sensor that never answers) reads it.
    ASSERT_NO_FATAL_FAILURE(Drain(fPort));
    ASSERT_TRUE(fTransport.OpenPort(fPort, kBaudRate, kReadTimeoutMs));
    TAngleRequest tooLong(kLong);
    EXPECT_EQ(crIncorrectAnswer, fTransport.SendCommand(tooLong));
    EXPECT_EQ(TComPortDeviceTransport::kResponseBufferSize, tooLong.Response().Capacity());
    TAngleRequest next(kSilent);
    EXPECT_EQ(crOK, fTransport.SendCommand(next));
    ExpectAngleAnswer(next.Answer(), kLong);
    fTransport.ClosePort();
}

TEST_F(ComPort, EachSpeedTheDriversUseThroughTheirLibraries) {
    TInclinometerDrivers drivers;
    TInclinometerDriver* first = drivers.TryAddDriver(Utf8(TestProgramFolder() / L"Lib_TiltRT40.dll"), &fTransport);
    TInclinometerDriver* second = drivers.TryAddDriver(Utf8(TestProgramFolder() / L"Lib_TiltZLT.dll"), &fTransport);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);

    for (const TSpeedSensor& sensor : kSpeedSensors) {
        SCOPED_TRACE(sensor.fBaudRate);
        const bool opened = fTransport.OpenPort(fPort, sensor.fBaudRate, kReadTimeoutMs);
        if (sensor.fBaudRate == kNonStandardBaudRate && RunningUnderWine()) {
            // Wine cannot run a port at this speed (see the next test).
            EXPECT_FALSE(opened);
            EXPECT_EQ(int{pocSpeedRefused}, int{fTransport.LastOpenError().fCause});
            fTransport.ClosePort();
            continue;
        }
        ASSERT_TRUE(opened) << "cause " << int{fTransport.LastOpenError().fCause};
        TCustomInclinometerDevice* device = (sensor.fSecondFamily ? second : first)->DriverObject();
        std::uint8_t address = 0;
        EXPECT_EQ(crOK, device->GetSensorAddress(sensor.fAddress, address));
        EXPECT_EQ(sensor.fAddress, address);
        if (sensor.fAddress == kAnswering) {
            double angleX = 0.0, angleY = 0.0, tempX = 0.0, tempY = 0.0;
            EXPECT_EQ(crOK, device->GetSensorAngleX(sensor.fAddress, angleX));
            EXPECT_EQ(crOK, device->GetSensorAngleY(sensor.fAddress, angleY));
            EXPECT_EQ(crOK, device->GetSensorTemperature(sensor.fAddress, tempX, tempY));
            EXPECT_NEAR(kAngleX, angleX, 1e-9);
            EXPECT_NEAR(kAngleY, angleY, 1e-9);
            EXPECT_NEAR(kTemperature, tempX, 1e-6);
        }
        fTransport.ClosePort();
    }
}

TEST_F(ComPort, ASpeedThePortRunsOnlyAsAnotherIsRefused) {
    // What the port itself makes of the speed without a standard rate.
    const HANDLE port =
        ::CreateFileW(DevicePath(fPort).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, port) << "error " << ::GetLastError();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(::GetCommState(port, &dcb));
    dcb.BaudRate = kNonStandardBaudRate;
    const bool taken = ::SetCommState(port, &dcb) != FALSE;
    DCB actual{};
    actual.DCBlength = sizeof actual;
    ASSERT_TRUE(::GetCommState(port, &actual));
    ::CloseHandle(port);

    const bool runs = taken && SerialSpeedMatches(kNonStandardBaudRate, actual.BaudRate);
    const bool opened = fTransport.OpenPort(fPort, kNonStandardBaudRate, kReadTimeoutMs);
    EXPECT_EQ(runs, opened) << "the port reports " << actual.BaudRate << " bit/s";
    if (!opened) {
        EXPECT_EQ(int{pocSpeedRefused}, int{fTransport.LastOpenError().fCause});
    }
    if (RunningUnderWine()) {
        // Wine knows no speed without a B constant on a pseudo-terminal: it
        // takes the speed without an error and runs the line at 38400.
        EXPECT_TRUE(taken);
        EXPECT_EQ(kWineFallbackBaudRate, actual.BaudRate);
        EXPECT_FALSE(opened);
    }
    fTransport.ClosePort();
}

TEST_F(ComPort, APortHeldByAnotherHandleAndThePortList) {
    std::vector<std::string> free;
    fTransport.GetComPortList(free);
    EXPECT_TRUE(Lists(free, fPort));

    ASSERT_TRUE(fTransport.OpenPort(fPort, kBaudRate, kReadTimeoutMs));
    TComPortDeviceTransport other;
    const bool secondOpened = other.OpenPort(fPort, kBaudRate, kReadTimeoutMs);
    std::vector<std::string> held;
    fTransport.GetComPortList(held);
    if (RunningUnderWine()) {
        // Wine checks sharing for files only, never for devices: a COM port
        // opens as often as it is asked, so a held port still opens and is
        // still listed. Windows' serial drivers refuse a second open.
        EXPECT_TRUE(secondOpened);
        EXPECT_TRUE(Lists(held, fPort));
    } else {
        EXPECT_FALSE(secondOpened);
        EXPECT_EQ(int{pocBusy}, int{other.LastOpenError().fCause});
        EXPECT_FALSE(Lists(held, fPort));
    }
    other.ClosePort();
    fTransport.ClosePort();

    TComPortDeviceTransport missing;
    EXPECT_FALSE(missing.OpenPort(kMissingPort, kBaudRate, kReadTimeoutMs));
    EXPECT_EQ(int{pocMissing}, int{missing.LastOpenError().fCause});
    EXPECT_EQ(254, missing.PortNum());
    EXPECT_FALSE(missing.PortOpened());
}

}  // namespace
