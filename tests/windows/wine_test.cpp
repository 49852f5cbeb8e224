// The Windows build under Wine: its test program (program/) for the driver
// DLLs, discovery and the COM port against the simulated line. One Wine
// session (wine_session.h) serves the whole run.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "linesim.h"
#include "wine_line.h"
#include "wine_session.h"

namespace fs = std::filesystem;

namespace {

using linesim::sfRT40;
using linesim::sfZLT;

const fs::path kWindowsBin = TARVEL_WINDOWS_BIN_DIR;

TWineSession* gSession = nullptr;

class TWineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        fSession = std::make_unique<TWineSession>();
        std::string error;
        if (fSession->Start(error)) {
            gSession = fSession.get();
        } else {
            ADD_FAILURE() << "no Wine session: " << error;
        }
    }
    void TearDown() override {
        gSession = nullptr;
        fSession.reset();
    }

private:
    std::unique_ptr<TWineSession> fSession;
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new TWineEnvironment);

// How many tests of the Windows program passed: it must have run some, and
// failed none.
void ExpectWindowsTestsPassed(const TCliResult& aResult) {
    EXPECT_EQ(0, aResult.fExit) << aResult.fOut << aResult.fErr;
    std::smatch passed;
    ASSERT_TRUE(std::regex_search(aResult.fOut, passed, std::regex(R"(\[  PASSED  \] (\d+) test)")))
        << aResult.fOut << aResult.fErr;
    EXPECT_GT(std::stoi(passed[1]), 0);
    EXPECT_EQ(std::string::npos, aResult.fOut.find("[  SKIPPED ]")) << aResult.fOut;
}

TCliResult RunWindowsTests(const std::string& aFilter, const std::vector<std::string>& aEnvironment = {}) {
    return gSession->Run(kWindowsBin / "tarvel-windows-tests.exe", {"--gtest_filter=" + aFilter}, aEnvironment);
}

class WindowsBuildUnderWine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(nullptr, gSession) << "no Wine session"; }

    std::size_t Sim(linesim::TSensorFamily aFamily, std::uint8_t aAddress) const {
        const std::optional<std::size_t> sensor = fLine->FindSensor(aFamily, aAddress);
        if (!sensor) throw std::runtime_error("no such simulated sensor");
        return *sensor;
    }

    std::unique_ptr<linesim::TLineSim> fLine;
};

TEST_F(WindowsBuildUnderWine, DriverLibrariesAndDiscovery) {
    ExpectWindowsTestsPassed(RunWindowsTests("*DriverLibrary.*:DriverDiscovery.*"));
}

TEST_F(WindowsBuildUnderWine, ComPortOnTheSimulatedLine) {
    using namespace wine_line;
    std::vector<linesim::TSensorConfig> sensors;
    for (std::uint8_t address : {kAnswering, kSilent, kSplit, kLate, kGap, kCutHead, kCutRest, kLong})
        sensors.push_back({.fFamily = sfRT40, .fAddress = address, .fBaudRate = kBaudRate});
    for (const TSpeedSensor& sensor : kSpeedSensors) {
        if (sensor.fAddress == kAnswering) continue;
        sensors.push_back(
            {.fFamily = sensor.fSecondFamily ? sfZLT : sfRT40, .fAddress = sensor.fAddress, .fBaudRate = sensor.fBaudRate});
    }
    fLine = std::make_unique<linesim::TLineSim>(sensors);
    for (std::size_t i = 0; i < fLine->SensorCount(); ++i)
        fLine->Freeze(i, {.fAngleX = kAngleX, .fAngleY = kAngleY, .fTempX = kTemperature, .fTempY = kTemperature});
    fLine->AddFault(Sim(sfRT40, kSilent), {.fKind = linesim::fkSilent});
    fLine->AddFault(Sim(sfRT40, kSplit), {.fKind = linesim::fkDelay, .fValue = kSplitStartMs});
    fLine->AddFault(Sim(sfRT40, kSplit), {.fKind = linesim::fkSplit, .fValue = kSplitGapMs, .fValue2 = 2});
    fLine->AddFault(Sim(sfRT40, kLate), {.fKind = linesim::fkDelay, .fValue = kLateMs});
    fLine->AddFault(Sim(sfRT40, kGap), {.fKind = linesim::fkSplit, .fValue = kGapMs, .fValue2 = 3});
    fLine->AddFault(Sim(sfRT40, kCutHead), {.fKind = linesim::fkCut, .fValue = 1});
    fLine->AddFault(Sim(sfRT40, kCutRest), {.fKind = linesim::fkCut, .fValue = 5});
    fLine->AddFault(Sim(sfRT40, kLong), {.fKind = linesim::fkStray, .fValue = kStrayCount});
    fLine->Start();
    const TWineComPort port(*gSession, 200, fLine->ClientPath());

    ExpectWindowsTestsPassed(RunWindowsTests("ComPort.*", {std::string(kPortVariable) + "=" + port.Name()}));

    // The line's side: every speed reached the pseudo-terminal as asked, but
    // the one Wine cannot set, at which nothing was sent.
    const std::vector<linesim::TRequestRecord> requests = fLine->Requests();
    for (const TSpeedSensor& sensor : kSpeedSensors) {
        SCOPED_TRACE(sensor.fBaudRate);
        std::size_t count = 0;
        for (const linesim::TRequestRecord& record : requests) {
            if (record.fRequest.fAddress != sensor.fAddress) continue;
            ++count;
            EXPECT_EQ(sensor.fBaudRate, record.fLineBaudRate);
        }
        if (sensor.fBaudRate == kNonStandardBaudRate) {
            EXPECT_EQ(0u, count);
        } else {
            EXPECT_GT(count, 0u);
        }
    }
    for (const linesim::TRequestRecord& record : requests) EXPECT_NE(kNonStandardBaudRate, record.fLineBaudRate);
}

}  // namespace
