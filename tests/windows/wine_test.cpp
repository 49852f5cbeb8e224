// The Windows build under Wine: its test program (program/) for the driver
// DLLs, discovery and the COM port, and tarvel-cli.exe against the simulated
// line, whose output must be what this build's tarvel-cli prints. One Wine
// session (wine_session.h) serves the whole run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "line_messages.h"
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

[[maybe_unused]] ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TWineEnvironment);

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
        sensors.push_back({.fFamily = sensor.fSecondFamily ? sfZLT : sfRT40,
                           .fAddress = sensor.fAddress,
                           .fBaudRate = sensor.fBaudRate});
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

// The two programs' output, with the lines' ends, the port's name and the
// times made alike.
std::string Comparable(std::string aText, const std::string& aPort) {
    aText = std::regex_replace(aText, std::regex("\r\n"), "\n");
    aText =
        std::regex_replace(aText, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}[+-]\d{2}:\d{2})"), "TIME");
    for (std::size_t at = aText.find(aPort); at != std::string::npos; at = aText.find(aPort, at))
        aText.replace(at, aPort.size(), "PORT");
    return aText;
}

TEST_F(WindowsBuildUnderWine, CliScanAndReadPrintWhatTheLinuxProgramPrints) {
    constexpr std::uint32_t kBaudRate = 115200;
    fLine = std::make_unique<linesim::TLineSim>(
        std::vector<linesim::TSensorConfig>{{.fFamily = sfRT40, .fAddress = 1, .fBaudRate = kBaudRate},
                                            {.fFamily = sfZLT, .fAddress = 2, .fBaudRate = kBaudRate}});
    fLine->Freeze(Sim(sfRT40, 1), {.fAngleX = 0.5, .fAngleY = -1.25, .fTempX = 21.5, .fTempY = 22.5});
    fLine->Freeze(Sim(sfZLT, 2), {.fAngleX = 1.0, .fAngleY = 2.0, .fTempX = 20.0});
    fLine->Start();
    const TWineComPort port(*gSession, 201, fLine->ClientPath());

    // The log in the same language on both, whatever Wine's display language.
    const std::vector<std::string> line = {
        "--baud", std::to_string(kBaudRate), "--delay", "100", "--timeout", "200", "--lang", "ru"};
    const std::vector<std::vector<std::string>> commands = {
        {"scan", "--to", "3"},
        {"read", "--all", "--from", "1", "--to", "2", "--count", "2", "--interval", "0", "--format", "csv"},
    };
    for (std::vector<std::string> command : commands) {
        SCOPED_TRACE(command[0]);
        command.insert(command.end(), line.begin(), line.end());
        std::vector<std::string> linuxArgs = command;
        linuxArgs.insert(linuxArgs.end(), {"--port", fLine->ClientPath()});
        std::vector<std::string> windowsArgs = command;
        windowsArgs.insert(windowsArgs.end(), {"--port", port.Name()});

        const TCliResult onLinux = RunCli(linuxArgs);
        const TCliResult onWindows = gSession->Run(kWindowsBin / "tarvel-cli.exe", windowsArgs);

        ASSERT_EQ(0, onLinux.fExit) << onLinux.fErr;
        // Both sensors were found and read, so equal output means something.
        EXPECT_NE(std::string::npos, onLinux.fOut.find("Инклинометр цифровой ВЕКТ РТ40")) << onLinux.fOut;
        EXPECT_NE(std::string::npos, onLinux.fOut.find("Инклинометр цифровой ВЕКТ. ЗЛТ")) << onLinux.fOut;
        EXPECT_EQ(onLinux.fExit, onWindows.fExit) << onWindows.fErr;
        EXPECT_EQ(Comparable(onLinux.fOut, fLine->ClientPath()), Comparable(onWindows.fOut, port.Name()));
        EXPECT_EQ(Comparable(onLinux.fErr, fLine->ClientPath()), Comparable(onWindows.fErr, port.Name()));
    }
}

std::string FileText(const fs::path& aPath) {
    std::ifstream file(aPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// An empty folder of the run's own, removed with everything in it.
class TScratchFolder {
public:
    TScratchFolder() {
        std::string pattern = (fs::path(TARVEL_WINE_WORK_DIR) / "zip-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern + " failed");
        fPath = pattern;
    }
    ~TScratchFolder() {
        std::error_code ignored;
        fs::remove_all(fPath, ignored);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;
    const fs::path& Path() const { return fPath; }

private:
    fs::path fPath;
};

// The ZIP as a Windows user gets it, unpacked into an empty folder: the
// program, its two drivers and two texts in Windows' line ends; the program
// answers from there and scans the line with the drivers beside it.
TEST_F(WindowsBuildUnderWine, ZipUnpackedIntoAnEmptyFolderScansTheLine) {
    const TScratchFolder folder;
    const TCliResult unpack = TCliProcess({.fArgs = {"-E", "chdir", folder.Path().string(), TARVEL_CMAKE, "-E", "tar",
                                                     "xf", TARVEL_WINDOWS_ZIP},
                                           .fProgram = TARVEL_CMAKE})
                                  .Finish();
    ASSERT_EQ(0, unpack.fExit) << unpack.fOut << unpack.fErr;

    std::set<std::string> top;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path())) top.insert(entry.path().filename());
    ASSERT_EQ(std::set<std::string>{TARVEL_WINDOWS_ZIP_FOLDER}, top);
    const fs::path unpacked = folder.Path() / TARVEL_WINDOWS_ZIP_FOLDER;
    std::set<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(unpacked)) files.insert(entry.path().filename());
    EXPECT_EQ(
        (std::set<std::string>{"LICENSE.txt", "Lib_TiltRT40.dll", "Lib_TiltZLT.dll", "README.txt", "tarvel-cli.exe"}),
        files);

    for (const char* text : {"README.txt", "LICENSE.txt"}) {
        SCOPED_TRACE(text);
        const std::string content = FileText(unpacked / text);
        ASSERT_FALSE(content.empty());
        EXPECT_EQ(std::string::npos, std::regex_replace(content, std::regex("\r\n"), "").find_first_of("\r\n"))
            << "a line end that is not CRLF";
    }
    EXPECT_EQ(FileText(TARVEL_LICENSE),
              std::regex_replace(FileText(unpacked / "LICENSE.txt"), std::regex("\r\n"), "\n"));

    const TCliResult version = gSession->Run(unpacked / "tarvel-cli.exe", {"--version"});
    EXPECT_EQ(0, version.fExit) << version.fErr;
    EXPECT_EQ("tarvel-cli " TARVEL_VERSION "\n", std::regex_replace(version.fOut, std::regex("\r\n"), "\n"));

    constexpr std::uint32_t kBaudRate = 115200;
    fLine = std::make_unique<linesim::TLineSim>(
        std::vector<linesim::TSensorConfig>{{.fFamily = sfRT40, .fAddress = 1, .fBaudRate = kBaudRate},
                                            {.fFamily = sfZLT, .fAddress = 2, .fBaudRate = kBaudRate}});
    fLine->Start();
    const TWineComPort port(*gSession, 202, fLine->ClientPath());
    const TCliResult scan = gSession->Run(unpacked / "tarvel-cli.exe",
                                          {"scan", "--port", port.Name(), "--to", "2", "--format", "csv", "--baud",
                                           std::to_string(kBaudRate), "--delay", "100", "--timeout", "200"});
    EXPECT_EQ(0, scan.fExit) << scan.fErr;
    EXPECT_EQ("address,driver\n1,Инклинометр цифровой ВЕКТ РТ40\n2,Инклинометр цифровой ВЕКТ. ЗЛТ\n",
              std::regex_replace(scan.fOut, std::regex("\r\n"), "\n"))
        << scan.fErr;
}

// Wine takes its display language from LANG, but only for a locale the C
// library has: the two here are made into a folder of the run's own (with
// the locales package's localedef) and given to Wine by LOCPATH.
TEST_F(WindowsBuildUnderWine, CliLogSpeaksTheDisplayLanguage) {
    const TScratchFolder locales;
    for (const char* locale : {"ru_RU", "en_US"}) {
        const std::string folder = (locales.Path() / (std::string(locale) + ".UTF-8")).string();
        const TCliResult made =
            TCliProcess({.fArgs = {"-i", locale, "-f", "UTF-8", folder}, .fProgram = TARVEL_LOCALEDEF}).Finish();
        ASSERT_EQ(0, made.fExit) << "localedef " << locale << " (scripts/deps.sh installs locales): " << made.fErr;
    }
    const std::string rt40 = "Инклинометр цифровой ВЕКТ РТ40";
    // LANGUAGE says the other language: only gettext's programs read it, and
    // Wine does not, so the display language alone can have chosen.
    const struct {
        const char* fLang;
        const char* fLanguage;
        TUiLanguage fExpected;
    } cases[] = {{"LANG=ru_RU.UTF-8", "LANGUAGE=en", TUiLanguage::ru},
                 {"LANG=en_US.UTF-8", "LANGUAGE=ru", TUiLanguage::en}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fLang);
        const std::vector<std::string> environment = {"LOCPATH=" + locales.Path().string(), c.fLang, c.fLanguage};
        // The log of a run: its first line is the first driver's.
        const TCliResult run =
            gSession->Run(kWindowsBin / "tarvel-cli.exe", {"scan", "--port", "COM250", "--to", "1"}, environment);
        EXPECT_EQ(3, run.fExit) << run.fErr;
        EXPECT_EQ(run.fErr.substr(0, run.fErr.find_first_of("\r\n")),
                  FormatLine(LineText(line_messages::kDriverAdded, c.fExpected), {rt40}));
        // A refusal while the options are read, before any run.
        const TCliResult refused =
            gSession->Run(kWindowsBin / "tarvel-cli.exe", {"find", "--timeout", "4"}, environment);
        EXPECT_EQ(2, refused.fExit);
        EXPECT_EQ(refused.fErr.substr(0, refused.fErr.find_first_of("\r\n")),
                  "tarvel-cli: " + std::string(LineText(line_messages::kTimeoutOutOfRange, c.fExpected)));
    }
}

}  // namespace
