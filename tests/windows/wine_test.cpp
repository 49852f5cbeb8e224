// The Windows build under Wine: its test program (program/) for the driver
// DLLs and driver discovery. One Wine session (wine_session.h) serves the
// whole run.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "wine_session.h"

namespace fs = std::filesystem;

namespace {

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
};

TEST_F(WindowsBuildUnderWine, DriverLibrariesAndDiscovery) {
    ExpectWindowsTestsPassed(RunWindowsTests("*DriverLibrary.*:DriverDiscovery.*"));
}

}  // namespace
