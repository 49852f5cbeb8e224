// tarvel-cli as a program against the simulated line, with the real driver
// libraries beside it: each command's output in each format, its log on
// standard error, its exit codes, ports that do not open, wrong usage, and
// stopping by a signal. The line runs at 115200 bit/s with the shortest
// delay and a short timeout, so a silent address costs little.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli_options.h"
#include "cli_process.h"
#include "cli_command.h"
#include "cli_text.h"
#include "com_port_transport.h"
#include "line_messages.h"
#include "linesim.h"
#include "options.h"
#include "serial_port.h"

namespace {

namespace lm = line_messages;
using linesim::sfRT40;
using linesim::sfZLT;

// The device names of the two driver libraries.
const std::string kRT40 = "Инклинометр цифровой ВЕКТ РТ40";
const std::string kZLT = "Инклинометр цифровой ВЕКТ. ЗЛТ";
const std::string kOK = CommandResultText[crOK];
// The result texts come from the program's table, indexed by the result code. A family that lacks
// a command and a value out of range have texts of their own, apart from a sensor that keeps
// silent.
const std::string kNoAnswer = CommandResultText[crNoAnswer];
const std::string kLacking = CommandResultText[crNotImplemented];
const std::string kRefused = CommandResultText[crWrongParameter];
// The CSV header shared by zero-mode, save, set-filter, set-speed and factory-reset, which all
// report one setting of one sensor.
const std::string kSettingHeader = "address,driver,setting,value,result\n";

// The simulated sensors and the --baud option must agree on this speed, or the sensors would not
// understand the requests.
constexpr std::uint32_t kLineBaudRate = 115200;

// A log line as standard error shows it.
std::string Line(const char* aFormat, std::initializer_list<TLineArg> aArgs = {}) {
    // The format is used as it stands, without LineText, so the expected log is the Russian one.
    return FormatLine(aFormat, aArgs) + "\n";
}

// Counts how often a part occurs. The search goes on one character after each find, so overlapping
// occurrences count too: "aa" is in "aaa" twice.
std::size_t CountOf(const std::string& aText, const std::string& aPart) {
    std::size_t count = 0;
    for (std::size_t at = aText.find(aPart); at != std::string::npos; at = aText.find(aPart, at + 1)) ++count;
    return count;
}

// The first two lines of a log. Both libraries are loaded in this order also when --driver picks
// one of them.
std::string DriverLines() { return Line(lm::kDriverAdded, {kRT40}) + Line(lm::kDriverAdded, {kZLT}); }

// A child's local time zone five hours and three quarters east of UTC (a
// POSIX rule, no time-zone files needed), so the offset is not the zero of a
// test machine set to UTC.
const std::string kZoneEast = "TZ=<+0545>-05:45";
// Only the child's offset matches. Replacing the times by TIME thus checks the offset as well: a
// time in another zone would stay in the text and fail the comparison.
const std::regex kTimeEast(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}\+05:45)");

// "2026-12-16T11:18" now in that zone.
std::string FileText(const std::string& aPath) {
    // Reads byte for byte, with no change to line ends. A file that cannot be opened gives an
    // empty text.
    std::ifstream file(aPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Adds the offset of 20700 seconds to the clock and then formats the sum as UTC, so the zone of
// the test process itself plays no part. The 16 characters match the start of a row's time up to
// the minute.
std::string MinuteEast() {
    const std::time_t now = std::time(nullptr) + 5 * 3600 + 45 * 60;
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M", &utc);
    return text;
}

// Holds the simulated line and builds what a run on it needs: the arguments, the expected start
// and end of the log, and the index of a sensor. A test has to start a line first, because Port(),
// and with it Args(), Opening() and Closing(), reads through fLine. Each test gets a fixture of
// its own, so no line, log or fault carries over from one test to another.
class CliLineTest : public ::testing::Test {
protected:
    // A running line with these sensors, all at kLineBaudRate.
    void StartLine(std::initializer_list<std::pair<linesim::TSensorFamily, std::uint8_t>> aSensors) {
        std::vector<linesim::TSensorConfig> sensors;
        for (const auto& [family, address] : aSensors)
            sensors.push_back({.fFamily = family, .fAddress = address, .fBaudRate = kLineBaudRate});
        fLine = std::make_unique<linesim::TLineSim>(sensors);
        fLine->Start();
    }

    const std::string& Port() const { return fLine->ClientPath(); }

    // The command's arguments, then the line's.
    std::vector<std::string> Args(std::initializer_list<std::string> aCommand,
                                  std::uint32_t aBaudRate = kLineBaudRate) const {
        // The command's words come first, so a command with no words of its own yields just the
        // line's options.
        std::vector<std::string> args(aCommand);
        const std::string baud = std::to_string(aBaudRate);
        // An empty entry stands for a value known only at run time, and the option added just
        // before it tells which: after --port comes the port, after --baud the speed. {"scan"}
        // becomes scan --port PORT --baud 115200 --delay 100 --timeout 20.
        for (const char* option : {"--port", "", "--baud", "", "--delay", "100", "--timeout", "20"})
            args.push_back(*option != '\0' ? option : args.back() == "--port" ? Port() : baud);
        return args;
    }

    // Standard error up to the open port, and from its closing.
    std::string Opening() const { return DriverLines() + Line(lm::kPortOpened, {Port(), kLineBaudRate}); }
    std::string Closing() const { return Line(lm::kPortClosed, {Port()}); }

    // Gives the index by which the line knows a sensor. The index stays good after the sensor
    // changes its address, which is why tests take it once at the start. An address nobody has
    // throws, so a mistake in a test ends that test instead of reading an empty optional.
    std::size_t Sim(linesim::TSensorFamily aFamily, std::uint8_t aAddress) const {
        const std::optional<std::size_t> sensor = fLine->FindSensor(aFamily, aAddress);
        if (!sensor) throw std::runtime_error("no such simulated sensor");
        return *sensor;
    }

    std::unique_ptr<linesim::TLineSim> fLine;
};

TEST_F(CliLineTest, ScanWritesEachSensorAsFoundInEachFormatAndTheWindowsLog) {
    StartLine({{sfRT40, 2}, {sfZLT, 4}});
    struct TCase {
        const char* fFormat;
        std::string fOut;
    };
    // Addresses 1, 3 and 5 are silent in these runs and leave no trace in the output or in the
    // log.
    const TCase cases[] = {
        {"text", "address  driver\n2        " + kRT40 + "\n4        " + kZLT + "\n"},
        {"csv", "address,driver\n2," + kRT40 + "\n4," + kZLT + "\n"},
        {"json", "{\"address\":2,\"driver\":\"" + kRT40 + "\"}\n{\"address\":4,\"driver\":\"" + kZLT + "\"}\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fFormat);
        const TCliResult result = RunCli(Args({"scan", "--to", "5", "--format", c.fFormat}));
        EXPECT_EQ(result.fExit, 0);
        EXPECT_EQ(result.fOut, c.fOut);
        // No progress bar: standard error is no terminal here.
        EXPECT_EQ(result.fErr, Opening() + Line(lm::kSearchFound, {2, kRT40}) + Line(lm::kSearchFound, {4, kZLT}) +
                                   Line(lm::kSearchFinished) + Closing());
    }

    // One driver asks for its own family only.
    fLine->ClearLog();
    // The log of requests was cleared just before, so the counts below belong to this run alone.
    const TCliResult zlt = RunCli(Args({"scan", "--from", "3", "--to", "5", "--driver", "ZLT", "--format", "csv"}));
    EXPECT_EQ(zlt.fExit, 0);
    EXPECT_EQ(zlt.fOut, "address,driver\n4," + kZLT + "\n");
    EXPECT_EQ(fLine->RequestCount({.fFamily = sfRT40}), 0u);
    // One request for each of the addresses 3, 4 and 5: a silent address is not asked again.
    EXPECT_EQ(fLine->RequestCount({.fFamily = sfZLT}), 3u);

    // Nobody in the range: the header alone, and exit 1.
    const TCliResult none = RunCli(Args({"scan", "--from", "5", "--to", "6", "--format", "csv"}));
    // Finding nobody is told apart by the exit code, though the search itself ran to its end.
    EXPECT_EQ(none.fExit, 1);
    EXPECT_EQ(none.fOut, "address,driver\n");
    EXPECT_EQ(none.fErr, Opening() + Line(lm::kSearchFinished) + Closing());
}

TEST_F(CliLineTest, ScanOnATerminalShowsItsProgressAndClearsItAwayFromTheLogLines) {
    StartLine({{sfRT40, 2}});
    // The progress is drawn only when standard error is a terminal, so this run gets one while its
    // standard output is still captured apart.
    TCliProcess program({.fArgs = Args({"scan", "--to", "3"}), .fErrOnTerminal = true});
    const TCliResult result = program.Finish();
    EXPECT_EQ(result.fExit, 0);
    EXPECT_EQ(result.fOut, "address  driver\n2        " + kRT40 + "\n");
    const std::string& err = result.fErr;
    // A bar is drawn over the one before it: it begins with a carriage return and ends no line.
    const std::string bar = "\r" + std::string(lm::kSearchCaption) + " [";
    for (const char* step : {"] 1/3", "] 2/3", "] 3/3"}) {
        const std::size_t at = err.find(step);
        ASSERT_NE(at, std::string::npos) << step;
        // The last bar before the step and the last carriage return before it must be at the same
        // place. Anything else that returned to the line's start in between would move the second
        // position past the first.
        EXPECT_EQ(err.rfind(bar, at), err.rfind('\r', at - 1)) << "a bar drawn from the line's start: " << step;
    }
    // Each log line starts on a line of its own: the bar is wiped first.
    const std::string found = Line(lm::kSearchFound, {2, kRT40});
    const std::size_t foundAt = err.find(found);
    ASSERT_NE(foundAt, std::string::npos);
    // The character before a log line is the carriage return that follows the wiping. Without it
    // the line would be joined to the remains of the bar.
    EXPECT_EQ(err[foundAt - 1], '\r');
    EXPECT_EQ(err.substr(err.size() - Closing().size()), Closing());
    const std::size_t finishedAt = err.find(Line(lm::kSearchFinished));
    ASSERT_NE(finishedAt, std::string::npos);
    EXPECT_EQ(err[finishedAt - 1], '\r');
    // From here on the search is over, and a bar drawn late would sit among the closing lines.
    EXPECT_EQ(err.find(bar, finishedAt), std::string::npos) << "no bar after the search";
}

TEST_F(CliLineTest, FindAsksAddressZeroThroughEachDriverUntilOneAnswers) {
    // The sensor answers a request to address 0 with its own address, so 17 comes out although it
    // was never asked for.
    StartLine({{sfZLT, 17}});
    struct TCase {
        const char* fFormat;
        std::string fOut;
    };
    const TCase cases[] = {
        {"text", "address  driver\n17       " + kZLT + "\n"},
        {"csv", "address,driver\n17," + kZLT + "\n"},
        {"json", "{\"address\":17,\"driver\":\"" + kZLT + "\"}\n"},
    };
    // The drivers are tried in the order they were loaded. The first gets no answer and is logged
    // as such, the second finds the sensor and ends the search.
    const std::string tries = Line(lm::kQuickNotFound, {kRT40}) + Line(lm::kQuickFound, {17, kZLT});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fFormat);
        const TCliResult result = RunCli(Args({"find", "--format", c.fFormat}));
        EXPECT_EQ(result.fExit, 0);
        EXPECT_EQ(result.fOut, c.fOut);
        EXPECT_EQ(result.fErr, Opening() + tries + Closing());
    }

    // A silent sensor: every driver is tried, nothing found.
    fLine->AddFault(Sim(sfZLT, 17), {.fKind = linesim::fkSilent});
    // With the sensor silent the log has a line for each driver that failed, the output is the
    // header alone and the exit code is 1.
    const TCliResult silent = RunCli(Args({"find", "--format", "csv"}));
    EXPECT_EQ(silent.fExit, 1);
    EXPECT_EQ(silent.fOut, "address,driver\n");
    EXPECT_EQ(silent.fErr,
              Opening() + Line(lm::kQuickNotFound, {kRT40}) + Line(lm::kQuickNotFound, {kZLT}) + Closing());
}

// --baud all: a ZLT at 19200 and an RT40 at 38400 on one line, each found at
// its own speed, and the port left at the first of them.
TEST_F(CliLineTest, ScanAndFindAtEverySpeedFindEachSensorAtItsOwnSpeed) {
    // StartLine puts all sensors at one speed, so this line is built by hand with two.
    fLine = std::make_unique<linesim::TLineSim>(std::vector<linesim::TSensorConfig>{
        {.fFamily = sfZLT, .fAddress = 2, .fBaudRate = 19200}, {.fFamily = sfRT40, .fAddress = 1, .fBaudRate = 38400}});
    fLine->Start();
    // The same options as Args() gives, but with the word "all" in place of a speed.
    const auto args = [this](std::initializer_list<std::string> aCommand) {
        std::vector<std::string> all(aCommand);
        all.insert(all.end(), {"--port", Port(), "--baud", "all", "--delay", "100", "--timeout", "20"});
        return all;
    };
    // Standard error: the speeds in turn, each with what aAtSpeed says of it.
    const auto log = [this](const std::function<std::string(std::uint32_t)>& aAtSpeed) {
        // The port is reported open once, at 2400; the later speeds give a line of the sweep each
        // and no new opening. The closing summary lists the speeds that had sensors and ends with
        // the one the port is left at, 19200.
        std::string err = DriverLines() + Line(lm::kPortOpened, {Port(), 2400});
        for (const std::uint32_t speed : kLineBaudRates) err += Line(lm::kSweepSpeed, {speed}) + aAtSpeed(speed);
        return err + Line(lm::kSweepManySpeeds, {"19200 бод (#2 " + kZLT + "), 38400 бод (#1 " + kRT40 + ")", 19200}) +
               Closing();
    };

    const TCliResult scan = RunCli(args({"scan", "--to", "3", "--format", "csv"}));
    EXPECT_EQ(scan.fExit, 0);
    // The rows come in the order of the speeds, not of the addresses, so address 2 at 19200 stands
    // before address 1 at 38400. The sweep also adds a column for the speed.
    EXPECT_EQ(scan.fOut, "address,driver,baud\n2," + kZLT + ",19200\n1," + kRT40 + ",38400\n");
    // Each speed is a whole search of its own and says that it finished, also where it found a
    // sensor.
    EXPECT_EQ(scan.fErr, log([](std::uint32_t aSpeed) {
                  std::string lines;
                  if (aSpeed == 19200) lines = Line(lm::kSweepFound, {2, 19200, kZLT});
                  if (aSpeed == 38400) lines = Line(lm::kSweepFound, {1, 38400, kRT40});
                  return lines + Line(lm::kSearchFinished);
              }));

    const TCliResult find = RunCli(args({"find", "--format", "json"}));
    EXPECT_EQ(find.fExit, 0);
    EXPECT_EQ(find.fOut, "{\"address\":2,\"driver\":\"" + kZLT +
                             "\",\"baud\":19200}\n"
                             "{\"address\":1,\"driver\":\"" +
                             kRT40 + "\",\"baud\":38400}\n");
    // At 19200 the first driver fails before the second finds its sensor. At 38400 the first
    // driver succeeds, so the second is not tried. At the other speeds both fail, and the sweep
    // still goes on to the next speed.
    EXPECT_EQ(find.fErr, log([](std::uint32_t aSpeed) {
                  if (aSpeed == 19200)
                      return Line(lm::kQuickNotFound, {kRT40}) + Line(lm::kSweepFound, {2, 19200, kZLT});
                  if (aSpeed == 38400) return Line(lm::kSweepFound, {1, 38400, kRT40});
                  return Line(lm::kQuickNotFound, {kRT40}) + Line(lm::kQuickNotFound, {kZLT});
              }));
}

TEST_F(CliLineTest, ReadWritesEachCycleWithItsLocalTimeAndTheWindowsLines) {
    StartLine({{sfRT40, 3}});
    // 21.125 is exact in the sensor's single-precision float, a true half:
    // the log rounds it away from zero as the window's log does, the data
    // to the even neighbour as the window's field does.
    fLine->Freeze(Sim(sfRT40, 3), {.fAngleX = 0.5, .fAngleY = -1.2345, .fTempX = 21.125, .fTempY = 23.5});
    struct TCase {
        std::vector<std::string> fOptions;
        std::string fOut;  // times as TIME
        std::string fAngles;
    };
    // The start of a text row up to the two angles, the same in both cycles.
    const std::string textRow = "TIME  3        " + kRT40 + "  ";
    // Two equal rows under one header, since the reading is frozen and --count is 2. In seconds of
    // arc the angles are multiplied by 3600: 0.5 gives 1800 and -1.2345 gives -4444.2. The
    // temperatures do not change with the units, but the angles in the log do.
    const TCase cases[] = {
        {{"--format", "text"},
         "time                           address  driver                          x           y           units   "
         "temp1       temp2       result\n" +
             textRow + "0.5         -1.2345     deg     21.12       23.5        ОК.\n" + textRow +
             "0.5         -1.2345     deg     21.12       23.5        ОК.\n",
         Line(lm::kAngles, {kRT40, 3, 0.5, -1.2345})},
        {{"--format", "csv"},
         "time,address,driver,x,y,units,temp1,temp2,result\n"
         "TIME,3," +
             kRT40 + ",0.5,-1.2345,deg,21.12,23.5,ОК.\nTIME,3," + kRT40 + ",0.5,-1.2345,deg,21.12,23.5,ОК.\n",
         Line(lm::kAngles, {kRT40, 3, 0.5, -1.2345})},
        {{"--format", "json", "--units", "arcsec"},
         "{\"time\":\"TIME\",\"address\":3,\"driver\":\"" + kRT40 +
             "\",\"x\":1800,\"y\":-4444.2,\"units\":\"arcsec\",\"temp1\":21.12,\"temp2\":23.5,\"result\":\"ОК.\"}\n"
             "{\"time\":\"TIME\",\"address\":3,\"driver\":\"" +
             kRT40 +
             "\",\"x\":1800,\"y\":-4444.2,\"units\":\"arcsec\",\"temp1\":21.12,\"temp2\":23.5,\"result\":\"ОК.\"}\n",
         Line(lm::kAngles, {kRT40, 3, 1800.0, -4444.2})},
    };
    // The log line is filled from the unrounded value, while the rows above hold 21.12: the two
    // outputs round the same half differently.
    const std::string temperatures = Line(lm::kTemperatures, {3, 21.125, 23.5});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fOptions[1]);
        std::vector<std::string> args = Args({"read", "--address", "3", "--count", "2", "--interval", "0"});
        args.insert(args.end(), c.fOptions.begin(), c.fOptions.end());
        // The minute is taken before and after the run, because the clock may pass into the next
        // minute while the program works.
        const std::string minuteBefore = MinuteEast();
        const TCliResult result = TCliProcess({.fArgs = args, .fEnvironment = {kZoneEast}}).Finish();
        const std::string minuteAfter = MinuteEast();
        EXPECT_EQ(result.fExit, 0);
        EXPECT_EQ(std::regex_replace(result.fOut, kTimeEast, "TIME"), c.fOut);
        // The sensor is searched for once, and then the two lines of a reading repeat for each
        // cycle.
        EXPECT_EQ(result.fErr, Opening() + Line(lm::kSearchFound, {3, kRT40}) + c.fAngles + temperatures + c.fAngles +
                                   temperatures + Closing());
        // The time of the cycle, local to the child's zone.
        std::smatch time;
        ASSERT_TRUE(std::regex_search(result.fOut, time, kTimeEast));
        const std::string minute = time.str().substr(0, 16);
        // The row's time may belong to either of the two minutes, and a wrong zone would miss both
        // by hours or by a part of an hour.
        EXPECT_TRUE(minute == minuteBefore || minute == minuteAfter) << minute;
    }
}

// --fast: both families' cycles back to back (--interval 0), with the same
// rows and lines as the classic exchange gives.
TEST_F(CliLineTest, FastReadsBothFamiliesCycleAfterCycle) {
    StartLine({{sfRT40, 3}, {sfZLT, 12}});
    fLine->Freeze(Sim(sfRT40, 3), {.fAngleX = 0.5, .fAngleY = -1.2345, .fTempX = 21.125, .fTempY = 23.5});
    // One temperature is set here, and the row below has it in both fields, as this family reports
    // just one.
    fLine->Freeze(Sim(sfZLT, 12), {.fAngleX = 2.5, .fAngleY = -0.75, .fTempX = 21.0});
    const TCliResult result =
        RunCli(Args({"read", "--all", "--to", "12", "--count", "3", "--interval", "0", "--fast", "--format", "csv"}));
    EXPECT_EQ(result.fExit, 0);
    const std::string rows =
        "TIME,3," + kRT40 + ",0.5,-1.2345,deg,21.12,23.5,ОК.\nTIME,12," + kZLT + ",2.5,-0.75,deg,21,21,ОК.\n";
    // Here the run keeps the zone of the machine, so the pattern takes the whole time up to the
    // comma, whatever its offset.
    EXPECT_EQ(std::regex_replace(result.fOut, std::regex(R"(\d{4}-[^,]+)"), "TIME"),
              "time,address,driver,x,y,units,temp1,temp2,result\n" + rows + rows + rows);
    const std::string cycles = Line(lm::kAngles, {kRT40, 3, 0.5, -1.2345}) +
                               Line(lm::kTemperatures, {3, 21.125, 23.5}) + Line(lm::kAngles, {kZLT, 12, 2.5, -0.75}) +
                               Line(lm::kTemperatures, {12, 21.0, 21.0});
    // The scan comes once, before the first cycle. The cycles are then compared in full, so a
    // reading out of order or one taken twice would be noticed.
    EXPECT_EQ(result.fErr, Opening() + Line(lm::kSearchFound, {3, kRT40}) + Line(lm::kSearchFound, {12, kZLT}) +
                               Line(lm::kSearchFinished) + cycles + cycles + cycles + Closing());
}

// A fast opening on a USB adapter with a latency timer above 1 ms logs what
// it costs once a run, also when the port is opened again (run in-process to
// hand it a fake sysfs tree).
TEST_F(CliLineTest, FastTellsTheAdaptersLatencyTimerOnceARun) {
    StartLine({{sfRT40, 3}});
    const std::filesystem::path tree =
        std::filesystem::temp_directory_path() / ("tarvel-cli-sysfs-" + std::to_string(::getpid()));
    // The simulated port's own file name is used as the device's name in the fake tree, since that
    // is where the program looks for the timer of this port.
    const std::string tty = std::filesystem::path(Port()).filename().string();
    std::filesystem::create_directories(tree / tty / "device");
    const std::string timer = (tree / tty / "device" / "latency_timer").string();
    // The stream is a temporary and closes at the end of the statement, so the number is on the
    // disk before the program reads it.
    std::ofstream(timer) << "8\n";

    const std::vector<std::string> args = Args({"set-speed", "--address", "3", "--to", "19200", "--fast"});
    // The views point into args, which therefore has to stay alive and unchanged until the command
    // has run.
    const std::vector<std::string_view> views(args.begin(), args.end());
    char* out = nullptr;
    char* err = nullptr;
    std::size_t outSize = 0;
    std::size_t errSize = 0;
    TCliEnvironment environment;
    // In-process the running program is the test, so the folder of the driver libraries has to be
    // named: it is the one where the command-line program lies.
    environment.fDriverFolder = std::filesystem::path(TARVEL_CLI_PROGRAM).parent_path().string() + "/";
    // open_memstream allocates the buffer itself and sets the pointer and the size when the stream
    // is flushed or closed. That fixes the order below: close both streams, copy the log, and only
    // then free the buffers.
    environment.fOut = ::open_memstream(&out, &outSize);
    environment.fErr = ::open_memstream(&err, &errSize);
    environment.fStopRequested = [] { return false; };
    environment.fSysClassTtyDir = tree.string();
    // set-speed is used because it opens the port twice in one run, first at 115200 and then at
    // 19200.
    const int exit = RunCliCommand(ParseCliArguments(views), environment);
    std::fclose(environment.fOut);
    std::fclose(environment.fErr);
    const std::string log(err, errSize);
    std::free(out);
    std::free(err);
    std::filesystem::remove_all(tree);

    EXPECT_EQ(exit, 0);
    // The line about the timer follows the first opening and is absent after the second, though
    // --fast holds for both.
    EXPECT_EQ(log, Opening() + Line(lm::kLatencyTimer, {Port(), 8, 24, timer}) + Line(lm::kSearchFound, {3, kRT40}) +
                       Line(lm::kBaudRateSet, {3, kRT40, 19200}) + Closing() + Line(lm::kPortOpened, {Port(), 19200}) +
                       Line(lm::kSensorAnswers, {3, kRT40, 19200}) + Closing());
}

TEST_F(CliLineTest, ReadLeavesAFailedReadingEmptyNamesItsResultAndExitsWithOne) {
    StartLine({{sfZLT, 12}});
    const std::size_t sensor = Sim(sfZLT, 12);
    fLine->Freeze(sensor, {.fAngleX = 2.5, .fAngleY = -0.75, .fTempX = 21.4});
    fLine->AddFault(sensor, {.fKind = linesim::fkSilent, .fCommand = linesim::scGetAngleY});
    // Here --driver gets the whole device name, which carries spaces and Cyrillic letters through
    // the command line.
    const std::vector<std::string> args =
        Args({"read", "--address", "12", "--driver", "Инклинометр цифровой ВЕКТ. ЗЛТ", "--format", "csv"});
    const TCliResult result = TCliProcess({.fArgs = args, .fEnvironment = {kZoneEast}}).Finish();
    EXPECT_EQ(result.fExit, 1);
    // The second family reads one temperature, in whole degrees.
    EXPECT_EQ(
        std::regex_replace(result.fOut, kTimeEast, "TIME"),
        "time,address,driver,x,y,units,temp1,temp2,result\nTIME,12," + kZLT + ",2.5,,deg,21,21," + kNoAnswer + "\n");
    // With one axis lost the reading is logged axis by axis, instead of in the single line that
    // two good angles share. The temperature is still asked for after the failure.
    EXPECT_EQ(result.fErr, Opening() + Line(lm::kSearchFound, {12, kZLT}) + Line(lm::kAngleX, {kZLT, 12, 2.5}) +
                               Line(lm::kAngleYFailed, {kZLT, 12, kNoAnswer}) +
                               Line(lm::kTemperatures, {12, 21.0, 21.0}) + Closing());

    // The JSON of the same reading, and no sensor at the address.
    const TCliResult json =
        TCliProcess({.fArgs = Args({"read", "--address", "12", "--format", "json"}), .fEnvironment = {kZoneEast}})
            .Finish();
    EXPECT_EQ(json.fExit, 1);
    EXPECT_EQ(std::regex_replace(json.fOut, kTimeEast, "TIME"),
              "{\"time\":\"TIME\",\"address\":12,\"driver\":\"" + kZLT +
                  "\",\"x\":2.5,\"y\":null,\"units\":\"deg\",\"temp1\":21,\"temp2\":21,\"result\":\"" + kNoAnswer +
                  "\"}\n");
    const TCliResult nobody = RunCli(Args({"read", "--address", "13", "--format", "json"}));
    EXPECT_EQ(nobody.fExit, 1);
    // With nobody at the address JSON has nothing to write at all, while CSV would still have its
    // header.
    EXPECT_EQ(nobody.fOut, "");
    // The program's own message stands between the opening and the closing of the port: the port
    // is closed in order also when the command fails.
    EXPECT_EQ(nobody.fErr, Opening() + "tarvel-cli: no sensor answered at address 13\n" + Closing());
}

TEST_F(CliLineTest, SetAddressFindsTheDriverThenChangesAndStoresTheAddress) {
    StartLine({{sfRT40, 5}, {sfZLT, 6}});
    // Both indexes are taken before any address changes. Further down they still lead to the same
    // sensors under their new addresses.
    const std::size_t rt40 = Sim(sfRT40, 5);
    const std::size_t zlt = Sim(sfZLT, 6);

    const TCliResult csv = RunCli(Args({"set-address", "--address", "5", "--new", "9", "--format", "csv"}));
    EXPECT_EQ(csv.fExit, 0);
    EXPECT_EQ(csv.fOut, "address,new_address,driver,result\n5,9," + kRT40 + ",ОК.\n");
    // The change and the saving are two steps with a line each. The sensor is found under the old
    // address, and the line of the change names both the old and the new one.
    EXPECT_EQ(csv.fErr, Opening() + Line(lm::kSearchFound, {5, kRT40}) + Line(lm::kAddressSet, {5, kRT40, 9}) +
                            Line(lm::kSettingsSaved) + Closing());
    EXPECT_EQ(fLine->Sensor(rt40).fWorking.fAddress, 9);
    EXPECT_EQ(fLine->Sensor(rt40).fStored.fAddress, 9) << "saved";

    // The second family has no save command: it stores at once, and says so.
    const TCliResult json =
        RunCli(Args({"set-address", "--address", "6", "--new", "11", "--driver", "zlt", "--format", "json"}));
    EXPECT_EQ(json.fExit, 0);
    EXPECT_EQ(json.fOut, "{\"address\":6,\"new_address\":11,\"driver\":\"" + kZLT + "\",\"result\":\"ОК.\"}\n");
    // The stored address is the one that counts here: a sensor that had changed only its working
    // address would lose the change when its power goes.
    EXPECT_EQ(fLine->Sensor(zlt).fStored.fAddress, 11);

    // A change the sensor does not answer.
    fLine->AddFault(zlt, {.fKind = linesim::fkSilent, .fCommand = linesim::scSetAddress});
    const TCliResult refused = RunCli(Args({"set-address", "--address", "11", "--new", "12"}));
    EXPECT_EQ(refused.fExit, 1);
    // The row tells which change was tried even though it failed; only the result column shows the
    // failure.
    EXPECT_EQ(refused.fOut,
              "address  new_address  driver                          result\n"
              "11       12           " +
                  kZLT + "  " + kNoAnswer + "\n");
    EXPECT_EQ(refused.fErr, Opening() + Line(lm::kSearchFound, {11, kZLT}) +
                                Line(lm::kAddressFailed, {11, kZLT, 12, kNoAnswer}) + Closing());
    // The request got no answer and had no effect either, so the sensor is still at the address
    // from the step before.
    EXPECT_EQ(fLine->Sensor(zlt).fWorking.fAddress, 11);

    // No sensor at the address: nothing is set.
    fLine->ClearLog();
    const TCliResult nobody = RunCli(Args({"set-address", "--address", "42", "--new", "43", "--format", "csv"}));
    EXPECT_EQ(nobody.fExit, 1);
    EXPECT_EQ(nobody.fOut, "address,new_address,driver,result\n");
    EXPECT_EQ(nobody.fErr, Opening() + "tarvel-cli: no sensor answered at address 42\n" + Closing());
    // The driver is found by asking the address first, so with nobody there no change is ever
    // sent. On a shared line such a request could otherwise reach a device that was not meant.
    EXPECT_EQ(fLine->RequestCount({.fCommand = linesim::scSetAddress}), 0u);

    // Address 0 only when confirmed.
    fLine->ClearLog();
    // The sensor at 9 is the one that was moved there from 5 above. Without --yes the command
    // counts as wrong usage, exit code 2, and no request goes out.
    const TCliResult unconfirmed = RunCli(Args({"set-address", "--address", "9", "--new", "0"}));
    EXPECT_EQ(unconfirmed.fExit, 2);
    EXPECT_EQ(unconfirmed.fOut, "");
    EXPECT_EQ(unconfirmed.fErr.substr(0, unconfirmed.fErr.find('\n')),
              "tarvel-cli: --new 0: a sensor at address 0 does not work properly; add --yes to set it all the same");
    EXPECT_EQ(fLine->RequestCount(), 0u);
    const TCliResult confirmed = RunCli(Args({"set-address", "--address", "9", "--new", "0", "--yes"}));
    EXPECT_EQ(confirmed.fExit, 0);
    EXPECT_EQ(fLine->Sensor(rt40).fStored.fAddress, 0);
}

TEST_F(CliLineTest, SettingsReachEachFamilyOrExitWithOneAndTheResultOfWhatItLacks) {
    // One sensor of each family: what one of them takes, the other may lack or accept in another
    // range.
    StartLine({{sfRT40, 3}, {sfZLT, 4}});
    const std::size_t rt40 = Sim(sfRT40, 3);
    const std::size_t zlt = Sim(sfZLT, 4);
    struct TCase {
        std::vector<std::string> fArgs;  // the command and its own options
        int fExit;
        std::string fOut;
        std::string fLog;               // between the sensor found and the port closed
        linesim::TSimCommand fCommand;  // the request the setting takes ...
        std::size_t fSent;              // ... and how many of it went out
    };
    // The order matters, because the sensors keep their state from case to case. The first case
    // still reads the absolute zero, the second sets the relative one, and the third saves it,
    // which the checks after the loop rely on. A count of 0 with exit code 1 means that the driver
    // refused by itself: the search still went out, but not the request of the setting.
    const TCase cases[] = {
        {{"zero-mode", "--address", "3", "--format", "json"},
         0,
         "{\"address\":3,\"driver\":\"" + kRT40 +
             "\",\"setting\":\"zero_mode\",\"value\":\"absolute\",\"result\":\"ОК.\"}\n",
         Line(lm::kZeroModeIs, {3, kRT40, lm::kZeroModeAbsolute}),
         linesim::scGetZeroMode,
         1},
        {{"zero-mode", "--address", "3", "relative", "--format", "csv"},
         0,
         kSettingHeader + "3," + kRT40 + ",zero_mode,relative,ОК.\n",
         Line(lm::kZeroModeSet, {3, kRT40, lm::kZeroModeRelative}) +
             Line(lm::kZeroModeIs, {3, kRT40, lm::kZeroModeRelative}),
         linesim::scSetZeroMode,
         1},
        {{"save", "--address", "3", "--format", "csv"},
         0,
         kSettingHeader + "3," + kRT40 + ",save,,ОК.\n",
         Line(lm::kSettingsSavedOf, {3, kRT40}),
         linesim::scSaveSettings,
         1},
        {{"set-filter", "--address", "3", "--value", "10", "--format", "csv"},
         1,
         kSettingHeader + "3," + kRT40 + ",filter,10," + kLacking + "\n",
         Line(lm::kFilterFailed, {3, kRT40, 10, kLacking}),
         linesim::scSetFilterConstant,
         0},
        {{"set-filter", "--address", "4", "--value", "12"},
         0,
         "address  driver                          setting        value     result\n"
         "4        " +
             kZLT + "  filter         12        ОК.\n",
         Line(lm::kFilterSet, {4, kZLT, 12}),
         linesim::scSetFilterConstant,
         1},
        // Out of the family's range: refused before anything is sent.
        {{"set-filter", "--address", "4", "--value", "31", "--format", "csv"},
         1,
         kSettingHeader + "4," + kZLT + ",filter,31," + kRefused + "\n",
         Line(lm::kFilterFailed, {4, kZLT, 31, kRefused}),
         linesim::scSetFilterConstant,
         0},
        {{"set-speed", "--address", "4", "--to", "115200", "--format", "csv"},
         1,
         kSettingHeader + "4," + kZLT + ",speed,115200," + kRefused + "\n",
         Line(lm::kBaudRateFailed, {4, kZLT, 115200, kRefused}),
         linesim::scSetBaudRate,
         0},
        {{"zero-mode", "--address", "4", "--format", "csv"},
         1,
         kSettingHeader + "4," + kZLT + ",zero_mode,," + kLacking + "\n",
         Line(lm::kZeroModeReadFailed, {4, kZLT, kLacking}),
         linesim::scGetZeroMode,
         0},
        {{"zero-mode", "--address", "4", "absolute", "--format", "json"},
         1,
         "{\"address\":4,\"driver\":\"" + kZLT + "\",\"setting\":\"zero_mode\",\"value\":null,\"result\":\"" +
             kLacking + "\"}\n",
         Line(lm::kZeroModeFailed, {4, kZLT, lm::kZeroModeAbsolute, kLacking}),
         linesim::scSetZeroMode,
         0},
        {{"save", "--address", "4", "--format", "csv"},
         1,
         kSettingHeader + "4," + kZLT + ",save,," + kLacking + "\n",
         Line(lm::kSaveFailed, {4, kZLT, kLacking}),
         linesim::scSaveSettings,
         0},
        {{"factory-reset", "--address", "4", "--yes", "--format", "csv"},
         1,
         kSettingHeader + "4," + kZLT + ",factory_reset,," + kLacking + "\n",
         Line(lm::kFactoryFailed, {4, kZLT, kLacking}),
         linesim::scFactorySettings,
         0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.fArgs));
        fLine->ClearLog();
        std::vector<std::string> args = Args({});
        // The command and its own options go in front of the line's options, the same shape a user
        // would type.
        args.insert(args.begin(), c.fArgs.begin(), c.fArgs.end());
        const TCliResult result = RunCli(args);
        EXPECT_EQ(result.fExit, c.fExit);
        EXPECT_EQ(result.fOut, c.fOut);
        // Each case has its address as the third word, so the sensor expected in the log can be
        // told from it.
        const int address = c.fArgs[2] == "3" ? 3 : 4;
        EXPECT_EQ(result.fErr,
                  Opening() + Line(lm::kSearchFound, {address, address == 3 ? kRT40 : kZLT}) + c.fLog + Closing());
        // The log was cleared at the start of the case, so the number covers this one run.
        EXPECT_EQ(fLine->RequestCount({.fCommand = c.fCommand}), c.fSent);
    }
    // What the sensors took: the first family stored its relative zero.
    EXPECT_EQ(fLine->Sensor(rt40).fStored.fZeroMode, linesim::zmRelative);
    // The 12 is from the accepted case; the 31 tried after it was refused and left the value
    // alone.
    EXPECT_EQ(fLine->Sensor(zlt).fStored.fFilterConstant, 12);
    // The refused change of speed left the sensor where the later cases still reach it.
    EXPECT_EQ(fLine->Sensor(zlt).fWorking.fBaudRate, kLineBaudRate);
}

TEST_F(CliLineTest, ASettingTheSensorDoesNotAnswerExitsWithOneAndNoAnswer) {
    StartLine({{sfRT40, 3}});
    // Silent to this one request, so the sensor is found as usual and fails when its setting is
    // read. The result has to be "no answer" and not the text for a command the family lacks.
    fLine->AddFault(Sim(sfRT40, 3), {.fKind = linesim::fkSilent, .fCommand = linesim::scGetZeroMode});
    const TCliResult silent = RunCli(Args({"zero-mode", "--address", "3", "--format", "csv"}));
    EXPECT_EQ(silent.fExit, 1);
    EXPECT_EQ(silent.fOut, kSettingHeader + "3," + kRT40 + ",zero_mode,," + kNoAnswer + "\n");
    EXPECT_EQ(silent.fErr, Opening() + Line(lm::kSearchFound, {3, kRT40}) +
                               Line(lm::kZeroModeReadFailed, {3, kRT40, kNoAnswer}) + Closing());

    // Nobody at the address: nothing is set.
    fLine->ClearLog();
    const TCliResult nobody = RunCli(Args({"save", "--address", "9", "--format", "csv"}));
    EXPECT_EQ(nobody.fExit, 1);
    EXPECT_EQ(nobody.fOut, kSettingHeader);
    EXPECT_EQ(nobody.fErr, Opening() + "tarvel-cli: no sensor answered at address 9\n" + Closing());
    // The command ended at the search, before its own request.
    EXPECT_EQ(fLine->RequestCount({.fCommand = linesim::scSaveSettings}), 0u);
}

TEST_F(CliLineTest, SetSpeedReopensThePortAtTheNewSpeedAndSaysWhetherTheSensorAnswersThere) {
    StartLine({{sfRT40, 3}, {sfZLT, 4}});
    const std::size_t rt40 = Sim(sfRT40, 3);
    struct TCase {
        std::string fAddress;
        std::string fDriver;
        std::uint32_t fSpeed;
    };
    // Each case moves one sensor to another speed and leaves the other at 115200, so the second
    // run can still open the port at the line's first speed.
    for (const TCase& c : {TCase{"3", kRT40, 19200}, TCase{"4", kZLT, 38400}}) {
        SCOPED_TRACE(c.fDriver);
        const int address = std::stoi(c.fAddress);
        const std::string speed = std::to_string(c.fSpeed);
        const TCliResult result =
            RunCli(Args({"set-speed", "--address", c.fAddress, "--to", speed, "--format", "csv"}));
        EXPECT_EQ(result.fExit, 0);
        EXPECT_EQ(result.fOut, kSettingHeader + c.fAddress + "," + c.fDriver + ",speed," + speed + ",ОК.\n");
        // The log shows the order of the steps: the change is sent at the old speed, the port is
        // closed and opened again at the new one, and then the sensor is asked whether it is
        // there.
        EXPECT_EQ(result.fErr, Opening() + Line(lm::kSearchFound, {address, c.fDriver}) +
                                   Line(lm::kBaudRateSet, {address, c.fDriver, c.fSpeed}) + Closing() +
                                   Line(lm::kPortOpened, {Port(), c.fSpeed}) +
                                   Line(lm::kSensorAnswers, {address, c.fDriver, c.fSpeed}) + Closing());
        const std::size_t sensor = Sim(address == 3 ? sfRT40 : sfZLT, std::uint8_t(address));
        EXPECT_EQ(fLine->Sensor(sensor).fWorking.fBaudRate, c.fSpeed);
        // The check went out at the new speed and was heard there.
        EXPECT_EQ(fLine->Sensor(sensor).fHeard[linesim::scGetAddress], 2u);
    }

    // The sensor takes the speed but is not heard at it: the check fails.
    fLine->AddFault(rt40, {.fKind = linesim::fkSilent, .fCommand = linesim::scGetAddress, .fTimes = 1, .fAfter = 1});
    // The sensor was left at 19200 by the loop, so the port has to start there. The fault lets one
    // request for the address pass, the search, and swallows the next, the check.
    const TCliResult silent = RunCli(Args({"set-speed", "--address", "3", "--to", "115200", "--format", "csv"}, 19200));
    EXPECT_EQ(silent.fExit, 1);
    // The failed check decides the row's result and the exit code, although the sensor did take
    // the new speed.
    EXPECT_EQ(silent.fOut, kSettingHeader + "3," + kRT40 + ",speed,115200," + kNoAnswer + "\n");
    EXPECT_EQ(silent.fErr, DriverLines() + Line(lm::kPortOpened, {Port(), 19200}) + Line(lm::kSearchFound, {3, kRT40}) +
                               Line(lm::kBaudRateSet, {3, kRT40, 115200}) + Closing() +
                               Line(lm::kPortOpened, {Port(), kLineBaudRate}) +
                               Line(lm::kSensorSilent, {3, kRT40, 115200, kNoAnswer}) + Closing());
    EXPECT_EQ(fLine->Sensor(rt40).fWorking.fBaudRate, kLineBaudRate);
    EXPECT_EQ(fLine->Sensor(rt40).fStored.fBaudRate, kLineBaudRate) << "never saved at 19200";
}

TEST_F(CliLineTest, FactoryResetNeedsYesAndThenAsksForANewScan) {
    StartLine({{sfRT40, 3}});
    const std::size_t rt40 = Sim(sfRT40, 3);
    const TCliResult unconfirmed = RunCli(Args({"factory-reset", "--address", "3"}));
    // Refused as wrong usage before the port is opened, hence the empty output and the count of no
    // requests.
    EXPECT_EQ(unconfirmed.fExit, 2);
    EXPECT_EQ(unconfirmed.fOut, "");
    EXPECT_EQ(unconfirmed.fErr.substr(0, unconfirmed.fErr.find('\n')),
              "tarvel-cli: factory-reset needs --yes: the sensor's address and speed may change");
    EXPECT_EQ(fLine->RequestCount(), 0u);

    const TCliResult reset = RunCli(Args({"factory-reset", "--address", "3", "--yes", "--format", "csv"}));
    EXPECT_EQ(reset.fExit, 0);
    EXPECT_EQ(reset.fOut, kSettingHeader + "3," + kRT40 + ",factory_reset,,ОК.\n");
    // After the reset the sensor may no longer be at this address and speed, so the log ends with
    // the advice to search again instead of a check.
    EXPECT_EQ(reset.fErr, Opening() + Line(lm::kSearchFound, {3, kRT40}) + Line(lm::kFactoryRestored, {3, kRT40}) +
                              Line(lm::kFactoryResetRescan) + Closing());
    // The first family's factory address and speed.
    EXPECT_EQ(fLine->Sensor(rt40).fStored.fAddress, 1);
    EXPECT_EQ(fLine->Sensor(rt40).fStored.fBaudRate, 9600u);
}

TEST_F(CliLineTest, ReadAllPollsEverySensorTheScanFoundAndASilentOneKeepsItsFailingRows) {
    StartLine({{sfRT40, 2}, {sfZLT, 5}, {sfRT40, 7}});
    fLine->Freeze(Sim(sfRT40, 2), {.fAngleX = 0.5, .fAngleY = -1.25, .fTempX = 21.5, .fTempY = 22.5});
    fLine->Freeze(Sim(sfZLT, 5), {.fAngleX = 1.0, .fAngleY = 2.0, .fTempX = 20.0});
    // Found by the scan, silent from then on.
    fLine->AddFault(Sim(sfRT40, 7), {.fKind = linesim::fkSilent, .fAfter = 1});
    // The third sensor answers one request, the one of the scan, and fails from its first reading
    // on. It stays in the list for both rounds.
    const TCliResult result = RunCli(
        Args({"read", "--all", "--from", "1", "--to", "8", "--count", "2", "--interval", "0", "--format", "csv"}));
    EXPECT_EQ(result.fExit, 1);
    // Takes an offset of either sign, because this child runs in the zone of the machine.
    const std::regex time(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}[+-]\d{2}:\d{2})");
    // The silent sensor's row keeps its address, driver and units. Its readings are empty, and the
    // result says why.
    const std::string round = "TIME,2," + kRT40 + ",0.5,-1.25,deg,21.5,22.5,ОК.\nTIME,5," + kZLT +
                              ",1,2,deg,20,20,ОК.\nTIME,7," + kRT40 + ",,,deg,,," + kNoAnswer + "\n";
    EXPECT_EQ(std::regex_replace(result.fOut, time, "TIME"),
              "time,address,driver,x,y,units,temp1,temp2,result\n" + round + round);
    // A sensor that fails altogether gives three lines a round, one for each axis and one for the
    // temperatures.
    const std::string roundLog = Line(lm::kAngles, {kRT40, 2, 0.5, -1.25}) + Line(lm::kTemperatures, {2, 21.5, 22.5}) +
                                 Line(lm::kAngles, {kZLT, 5, 1.0, 2.0}) + Line(lm::kTemperatures, {5, 20.0, 20.0}) +
                                 Line(lm::kAngleXFailed, {kRT40, 7, kNoAnswer}) +
                                 Line(lm::kAngleYFailed, {kRT40, 7, kNoAnswer}) +
                                 Line(lm::kTemperaturesFailed, {7, kNoAnswer});
    EXPECT_EQ(result.fErr, Opening() + Line(lm::kSearchFound, {2, kRT40}) + Line(lm::kSearchFound, {5, kZLT}) +
                               Line(lm::kSearchFound, {7, kRT40}) + Line(lm::kSearchFinished) + roundLog + roundLog +
                               Closing());

    // Nobody in the range: the header alone.
    const TCliResult none = RunCli(Args({"read", "--all", "--from", "9", "--to", "10", "--format", "csv"}));
    EXPECT_EQ(none.fExit, 1);
    EXPECT_EQ(none.fOut, "time,address,driver,x,y,units,temp1,temp2,result\n");
    EXPECT_EQ(none.fErr,
              Opening() + Line(lm::kSearchFinished) + "tarvel-cli: no sensor found in 9 ... 10\n" + Closing());

    // Until stopped, the scan's progress on a terminal: a signal ends the
    // rounds after a whole cycle.
    TCliProcess endless(
        {.fArgs = Args({"read", "--all", "--to", "5", "--count", "0", "--interval", "0", "--format", "csv"}),
         .fErrOnTerminal = true});
    // Seeing a row of the second sensor means that the scan is over and a round is under way, so
    // the signal falls into the reading. The range ends at 5, which keeps the silent sensor out of
    // this run.
    ASSERT_TRUE(endless.AwaitOutput(",5," + kZLT + ",1,2,deg,20,20,ОК.\n"));
    endless.Signal(SIGINT);
    const TCliResult stopped = endless.Finish();
    // 128 plus the number of SIGINT, 2, is the usual exit code of a program stopped by it.
    EXPECT_EQ(stopped.fExit, 130);
    EXPECT_NE(stopped.fErr.find(std::string(lm::kSearchCaption) + " ["), std::string::npos);
    EXPECT_NE(stopped.fErr.find("] 5/5"), std::string::npos);
    // Takes away each row that is whole. What is left must be the header alone, so even a few
    // characters of a row cut short would be seen.
    const std::string rows = std::regex_replace(
        std::regex_replace(stopped.fOut, time, "TIME"),
        std::regex("TIME,2," + kRT40 + ",0.5,-1.25,deg,21.5,22.5,ОК.\n|TIME,5," + kZLT + ",1,2,deg,20,20,ОК.\n"), "");
    EXPECT_EQ(rows, "time,address,driver,x,y,units,temp1,temp2,result\n") << "whole rows only:\n" << stopped.fOut;
}

// Limits watch every sensor read --all finds with one setting: the alarm's
// code after each result, its words in the log in the units printed, and
// exit code 7. The test tilts a sensor past its limit and back while the
// line runs; another one falls silent.
TEST_F(CliLineTest, ReadAllWithLimitsWritesEachSensorsAlarmLogsItsChangesAndExitsWithSeven) {
    StartLine({{sfRT40, 2}, {sfZLT, 5}, {sfRT40, 7}});
    fLine->Freeze(Sim(sfRT40, 2), {.fAngleX = 0.5, .fAngleY = -1.25, .fTempX = 21.5, .fTempY = 22.5});
    fLine->Freeze(Sim(sfZLT, 5), {.fAngleX = 1.0, .fAngleY = 2.0, .fTempX = 20.0});
    fLine->AddFault(Sim(sfRT40, 7), {.fKind = linesim::fkSilent, .fAfter = 1});
    // The limits are given in degrees although the output is in seconds of arc: a limit of 3
    // appears in the log as 10800. An alarm needs two readings in a row to be raised or cleared,
    // and two failed cycles in a row for a missing answer.
    TCliProcess program(
        {.fArgs =
             Args({"read",    "--all",  "--to",      "8", "--count",   "8", "--interval", "100", "--format",    "csv",
                   "--units", "arcsec", "--limit-x", "3", "--limit-y", "4", "--dwell",    "2",   "--no-answer", "2"})});
    // -5 degrees are -18000 seconds of arc. The alarm's code is left off, since the row is looked
    // for both with and without it.
    const std::string tilted2 = ",2," + kRT40 + ",-18000,-4500,arcsec,21.5,22.5,ОК.,";
    const std::string row5 = ",5," + kZLT + ",3600,7200,arcsec,20,20,ОК.,\n";
    // The sensor at 2 is read before the one at 5, so its first reading was calm before it is
    // tilted.
    ASSERT_TRUE(program.AwaitOutput(row5)) << program.SoFar().fErr;
    EXPECT_EQ(linesim::ApplyControl(*fLine, "set rt40:2 angle-x=-5"), "ok");
    // Waits for the alarm itself before tilting the sensor back. Turned back sooner, it might not
    // stay past the limit for two readings and would raise nothing.
    ASSERT_TRUE(program.AwaitOutput(tilted2 + "X\n")) << program.SoFar().fOut;
    EXPECT_EQ(linesim::ApplyControl(*fLine, "set rt40:2 angle-x=0.5"), "ok");
    const TCliResult result = program.Finish();
    EXPECT_EQ(result.fExit, 7) << result.fErr;

    // Each sensor's codes in the order read.
    const std::regex time(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}[+-]\d{2}:\d{2})");
    std::istringstream rows(std::regex_replace(result.fOut, time, "TIME"));
    std::string line;
    std::getline(rows, line);
    EXPECT_EQ(line, "time,address,driver,x,y,units,temp1,temp2,result,alarm");
    // Sensor 2: '.' calm, 'x' tilted; capitals: in alarm.
    const std::string first2 = "TIME,2," + kRT40 + ",";
    const std::string rest2 = ",-4500,arcsec,21.5,22.5,ОК.,";
    std::string codes2;
    std::string codes7;
    while (std::getline(rows, line)) {
        line += "\n";
        // The expected rows end in a line break, which getline has taken off, so it was put back
        // for the comparisons. The sensor at 5 must stay calm in every cycle.
        if (line == "TIME" + row5) continue;
        if (line == first2 + "1800" + rest2 + "\n" || line == first2 + "1800" + rest2 + "X\n" ||
            line == "TIME" + tilted2 + "\n" || line == "TIME" + tilted2 + "X\n") {
            const char code = line.starts_with("TIME" + tilted2) ? 'x' : '.';
            // Two facts make four signs: '.' inside the limit and calm, 'x' past it but not yet in
            // alarm, 'X' past it in alarm, ':' back inside with the alarm still on.
            codes2 += line.ends_with(",X\n") ? static_cast<char>(code == 'x' ? 'X' : ':') : code;
        } else if (line.starts_with("TIME,7," + kRT40 + ",,,arcsec,,," + kNoAnswer + ",")) {
            codes7 += line.ends_with(",NOANSWER\n") ? 'N' : '.';
        } else {
            ADD_FAILURE() << "unexpected row " << line;
        }
    }
    // Raised at the second reading past the limit, cleared at the second back
    // inside it (':' the calm one between).
    EXPECT_TRUE(std::regex_match(codes2, std::regex(R"(\.+xX+:\.+)"))) << codes2;
    EXPECT_EQ(codes7, ".NNNNNNN") << "NOANSWER from the second failed cycle on";

    // The alarm's words after the reading that raised or cleared it, in
    // seconds of arc as the reading's own line.
    const std::string raised = Line(lm::kAngles, {kRT40, 2, -18000.0, -4500.0}) +
                               Line(lm::kTemperatures, {2, 21.5, 22.5}) +
                               Line(lm::kAlarmRaised, {2, kRT40, "X", -18000.0, 10800.0, 0.0});
    // Back at 0.5 degrees the angle is 1800, well within the 10800 of the limit. The text joins
    // the reading's lines and the alarm's, so it is found only if they stand directly one after
    // the other.
    const std::string cleared = Line(lm::kAngles, {kRT40, 2, 1800.0, -4500.0}) +
                                Line(lm::kTemperatures, {2, 21.5, 22.5}) +
                                Line(lm::kAlarmCleared, {2, kRT40, "X", 1800.0, 10800.0, 0.0});
    EXPECT_EQ(CountOf(result.fErr, raised), 1u) << result.fErr;
    EXPECT_EQ(CountOf(result.fErr, cleared), 1u) << result.fErr;
    EXPECT_EQ(CountOf(result.fErr, Line(lm::kNoAnswerRaised, {7, kRT40, 2})), 1u) << result.fErr;
    // One raised, one cleared and one for the missing answer. A fourth would mean an alarm said
    // twice or one for a sensor that kept within its limits.
    EXPECT_EQ(CountOf(result.fErr, "Тревога"), 3u) << result.fErr;
}

TEST_F(CliLineTest, ReadOutputAppendsTheCsvRowsToAFileBesideTheFormatAsked) {
    StartLine({{sfRT40, 2}, {sfZLT, 5}});
    fLine->Freeze(Sim(sfRT40, 2), {.fAngleX = 0.5, .fAngleY = -1.25, .fTempX = 21.5, .fTempY = 22.5});
    fLine->Freeze(Sim(sfZLT, 5), {.fAngleX = 1.0, .fAngleY = 2.0, .fTempX = 20.0});
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tarvel_cli_output";
    // The folder has a fixed name, and a file left by an earlier run would be appended to instead
    // of started anew.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The name is in Cyrillic, so the option has to carry more than ASCII to the file system.
    const std::string file = (folder / "показания.csv").string();
    const std::string header = "time,address,driver,x,y,units,temp1,temp2,result\n";
    const std::string round =
        "TIME,2," + kRT40 + ",0.5,-1.25,deg,21.5,22.5,ОК.\nTIME,5," + kZLT + ",1,2,deg,20,20,ОК.\n";
    const std::regex time(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}[+-]\d{2}:\d{2})");
    const auto fileText = [&] { return std::regex_replace(FileText(file), time, "TIME"); };

    // Standard output keeps its format; the file gets CSV.
    const TCliResult text = RunCli(
        Args({"read", "--all", "--from", "1", "--to", "6", "--interval", "0", "--output", file, "--format", "json"}));
    EXPECT_EQ(text.fExit, 0) << text.fErr;
    // One JSON object for each of the two rows; the file beside it holds the same rows as CSV.
    EXPECT_EQ(std::count(text.fOut.begin(), text.fOut.end(), '{'), 2) << text.fOut;
    EXPECT_EQ(fileText(), header + round);
    // The same header: appended to.
    const TCliResult again = RunCli(
        Args({"read", "--address", "5", "--count", "2", "--interval", "0", "--output", file, "--format", "csv"}));
    EXPECT_EQ(again.fExit, 0) << again.fErr;
    const std::string zltRow = "TIME," + std::string("5,") + kZLT + ",1,2,deg,20,20,ОК.\n";
    // Standard output starts with its header in each run, while the file, which has one already,
    // gets the rows alone.
    EXPECT_EQ(std::regex_replace(again.fOut, time, "TIME"), header + zltRow + zltRow);
    EXPECT_EQ(fileText(), header + round + zltRow + zltRow);

    // Files it cannot write: refused before the port opens, with exit code 4.
    const std::string other = (folder / "other.csv").string();
    std::ofstream(other) << "address,driver\n5,X\n";
    struct TCase {
        std::string fFile;
        std::string fNote;
    };
    // Three ways to fail: a file whose first line is not this table's header, a device that takes
    // no data, and a folder that does not exist. The first message quotes the expected header
    // without its line break.
    const TCase cases[] = {
        {other, "tarvel-cli: " + other + " holds another table: its first line is not \"" +
                    header.substr(0, header.size() - 1) + "\"; choose another file\n"},
        {"/dev/full", "tarvel-cli: cannot write to /dev/full: " + std::string(std::strerror(ENOSPC)) + "\n"},
        {(folder / "no" / "a.csv").string(),
         "tarvel-cli: cannot write to " + (folder / "no" / "a.csv").string() + ": " + std::strerror(ENOENT) + "\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fFile);
        const TCliResult refused = RunCli(Args({"read", "--address", "5", "--output", c.fFile, "--format", "csv"}));
        EXPECT_EQ(refused.fExit, 4);
        EXPECT_EQ(refused.fOut, "");
        // The log ends after the driver lines. Neither an opening nor a closing of the port is
        // there.
        EXPECT_EQ(refused.fErr, DriverLines() + c.fNote);
    }
    // The refused file is left as it was, to the byte.
    EXPECT_EQ(FileText(other), "address,driver\n5,X\n");

    // Killed mid-run: every row it wrote out is whole in the file, and
    // nothing but whole rows and at most the start of one more.
    const std::string killedFile = (folder / "killed.csv").string();
    TCliProcess endless(
        {.fArgs = Args({"read", "--address", "2", "--count", "0", "--interval", "0", "--output", killedFile})});
    // The file is written before standard output: a row seen is on the disk.
    ASSERT_TRUE(endless.AwaitOutput("ОК.\n"));
    // SIGKILL cannot be caught, so the program gets no chance to write out what it still holds.
    // What the file has now was written row by row.
    endless.Signal(SIGKILL);
    const TCliResult killed = endless.Finish();
    const std::string written = FileText(killedFile);
    // The length up to and including the last line break. With no line break at all rfind gives
    // npos, the sum wraps to 0, and the empty text fails the match below.
    const std::size_t whole = written.rfind('\n') + 1;
    const std::regex rows("time,address,driver,x,y,units,temp1,temp2,result\n(TIME,2," + kRT40 +
                          ",0\\.5,-1\\.25,deg,21\\.5,22\\.5,ОК\\.\n)+");
    EXPECT_TRUE(std::regex_match(std::regex_replace(written.substr(0, whole), time, "TIME"), rows)) << written;
    const std::string rowsOut = std::regex_replace(killed.fOut, time, "TIME");
    // Both counts leave out the header. The file may be a row ahead of standard output, but never
    // behind it.
    EXPECT_GE(std::count(written.begin(), written.end(), '\n') - 1,
              std::count(rowsOut.begin(), rowsOut.end(), '\n') - 1);
    std::filesystem::remove_all(folder);
}

TEST_F(CliLineTest, APortThatDoesNotOpenEndsWithThreeAndTheReason) {
    StartLine({{sfRT40, 1}});
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tarvel-cli-not-a-port-" + std::to_string(::getpid()));
    std::ofstream(file) << "not a port\n";
    // Another program holds the line.
    const int holder = ::open(Port().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    // This test is the holder, named as /proc names it.
    std::string self;
    // The program finds the holder's name through /proc, which shortens long names, so the test
    // reads its own name from the same place.
    std::getline(std::ifstream("/proc/self/comm"), self);
    const std::string named = self + " (PID " + std::to_string(::getpid()) + ")";
    struct TCase {
        std::string fPort;
        std::string fCause;
        std::string fReason;
    };
    // Each case has two texts: the cause in the log, in Russian, and the tool's own reason in
    // English. The reason stops at the opening parenthesis, after which the system's words follow.
    const TCase cases[] = {
        {"/dev/tarvel-no-such-port", "Порт /dev/tarvel-no-such-port не найден: устройство отсутствует или отключено.",
         "no such port: /dev/tarvel-no-such-port ("},
        {Port(), "Порт " + Port() + " занят программой " + named + ".",
         Port() + " is busy: " + named + " holds it open ("},
        {file.string(), file.string() + " не является последовательным портом.",
         file.string() + " is not a serial device ("},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fPort);
        // The options are written out here, because the port differs from case to case and Args()
        // would put in the line's own.
        const TCliResult result = RunCli({"scan", "--port", c.fPort, "--format", "csv"});
        EXPECT_EQ(result.fExit, 3);
        EXPECT_EQ(result.fOut, "") << "no header for a line that never opened";
        const std::string head =
            DriverLines() + Line(lm::kPortOpenFailed, {c.fPort}) + c.fCause + "\n" + "tarvel-cli: " + c.fReason;
        EXPECT_EQ(result.fErr.substr(0, head.size()), head);
        // Two driver lines, the failure, its cause and the tool's reason make five.
        EXPECT_EQ(std::count(result.fErr.begin(), result.fErr.end(), '\n'), 5) << result.fErr;
    }
    ::close(holder);
    std::filesystem::remove(file);
    // The busy port was refused before anything was sent, so the line never heard a request.
    EXPECT_EQ(fLine->RequestCount(), 0u);
}

TEST_F(CliLineTest, WrongUsageEndsWithTwoTheReasonAndTheUsageBeforeThePortOpens) {
    StartLine({{sfRT40, 1}});
    struct TCase {
        std::vector<std::string> fArgs;
        std::string fReason;
        std::string fUsage;
    };
    // The last two cases can be told only from the driver libraries, unlike the others, which the
    // options alone decide. They still end as wrong usage, with the reason in the first line and
    // the port untouched.
    const TCase cases[] = {
        {{}, "tarvel-cli: no command given", "Usage: tarvel-cli COMMAND"},
        {{"scan", "--from", "3"}, "tarvel-cli: --port is required", "Usage: tarvel-cli scan "},
        {Args({"find", "--timeout", "4"}), "tarvel-cli: " + std::string(lm::kTimeoutOutOfRange),
         "Usage: tarvel-cli find "},
        {Args({"read", "--address", "1", "--driver", "tilt"}),
         "tarvel-cli: --driver \"tilt\" fits more than one driver; choices: auto, \"" + kRT40 +
             "\" (Lib_TiltRT40), \"" + kZLT + "\" (Lib_TiltZLT)",
         "Usage: tarvel-cli read "},
        {Args({"read", "--address", "1", "--driver", "rt41"}),
         "tarvel-cli: --driver \"rt41\" names no driver; choices: auto, \"" + kRT40 + "\" (Lib_TiltRT40), \"" + kZLT +
             "\" (Lib_TiltZLT)",
         "Usage: tarvel-cli read "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.fArgs));
        const TCliResult result = RunCli(c.fArgs);
        EXPECT_EQ(result.fExit, 2);
        EXPECT_EQ(result.fOut, "");
        const std::size_t firstEnd = result.fErr.find('\n');
        EXPECT_EQ(result.fErr.substr(0, firstEnd), c.fReason);
        // The usage follows the reason directly and is that of the command given, or the general
        // one when there was none.
        EXPECT_EQ(result.fErr.substr(firstEnd + 1, c.fUsage.size()), c.fUsage);
        EXPECT_EQ(result.fErr.find(FormatLine(lm::kPortOpened, {Port(), kLineBaudRate})), std::string::npos)
            << "the port is not opened";
    }
    EXPECT_EQ(fLine->RequestCount(), 0u);

    const TCliResult help = RunCli({"read", "--help"});
    // Help that was asked for is a result: it goes to standard output with exit code 0, while the
    // usage after a mistake goes to standard error.
    EXPECT_EQ(help.fExit, 0);
    EXPECT_EQ(help.fOut, HelpText(ccRead));
    EXPECT_EQ(help.fErr, "");
}

TEST_F(CliLineTest, SigintStopsAScanAfterItsExchangeAndKeepsWhatWasFound) {
    StartLine({{sfRT40, 2}});
    TCliProcess program({.fArgs = Args({"scan", "--to", "60", "--format", "csv"})});
    ASSERT_TRUE(program.AwaitOutput("2," + kRT40 + "\n"));
    // A request to address 4 means that the scan has gone past the sensor it found and is among
    // the silent addresses, far from its end at 60.
    ASSERT_TRUE(fLine->WaitForRequests(1, {.fAddress = 4}, kCliAwait));
    program.Signal(SIGINT);
    const TCliResult result = program.Finish();
    EXPECT_EQ(result.fExit, 130);
    EXPECT_EQ(result.fOut, "address,driver\n2," + kRT40 + "\n");
    // Found, then closed: a stopped search does not say it is complete.
    EXPECT_EQ(result.fErr, Opening() + Line(lm::kSearchFound, {2, kRT40}) + Closing());
    int highest = 0;
    for (const linesim::TRequestRecord& record : fLine->Requests())
        highest = std::max(highest, int(record.fRequest.fAddress));
    // The bound leaves room for the few requests that may go out before the signal is seen. A scan
    // that ignored it would have gone on to 60.
    EXPECT_LT(highest, 20) << "the search stopped soon after the signal";
    // The port was let go.
    TComPortDeviceTransport next;
    // Opening the port again from this process works only if the stopped program has released it.
    EXPECT_TRUE(next.OpenPort(Port(), kLineBaudRate, 100));
}

TEST_F(CliLineTest, SigtermStopsEndlessReadingAfterWholeCycles) {
    StartLine({{sfZLT, 7}});
    fLine->Freeze(Sim(sfZLT, 7), {.fAngleX = 1.0, .fAngleY = 2.0, .fTempX = 20.0});
    TCliProcess program(
        {.fArgs = Args({"read", "--address", "7", "--count", "0", "--interval", "0", "--format", "json"})});
    ASSERT_TRUE(program.AwaitOutput("}\n"));
    program.Signal(SIGTERM);
    const TCliResult result = program.Finish();
    // The same exit code as for SIGINT: it tells that the reading was stopped, not by which
    // signal.
    EXPECT_EQ(result.fExit, 130);
    const std::regex row("\\{\"time\":\"[^\"]+\",\"address\":7,\"driver\":\"" + kZLT +
                         "\",\"x\":1,\"y\":2,\"units\":\"deg\",\"temp1\":20,\"temp2\":20,\"result\":\"ОК.\"\\}\n");
    // Whole rows are taken out, so a row cut short would be left over.
    const std::string rows = std::regex_replace(result.fOut, row, "");
    EXPECT_EQ(rows, "") << "whole rows only:\n" << result.fOut;
    // Each row written has its two log lines; a cycle cut short has none.
    const std::string cycle = Line(lm::kAngles, {kZLT, 7, 1.0, 2.0}) + Line(lm::kTemperatures, {7, 20.0, 20.0});
    const auto rowCount = std::count(result.fOut.begin(), result.fOut.end(), '\n');
    ASSERT_GE(rowCount, 1);
    std::string cycles;
    // How many cycles ran before the signal is not known beforehand, so the expected log is built
    // from the rows that came out. An extra line or a missing one in the log fails the comparison.
    for (long i = 0; i < rowCount; ++i) cycles += cycle;
    EXPECT_EQ(result.fErr, Opening() + Line(lm::kSearchFound, {7, kZLT}) + cycles + Closing());
}

// The program on this machine's own ports: the first column is the port as
// before, the details follow it.
TEST(CliPorts, ListsTheOpenablePortsInEachFormat) {
    // The list is made in the test by the same function of the program's sources. A machine
    // without ports gives an empty list, and then the header and the absence of rows are what is
    // checked.
    const std::vector<std::string> ports = ListOpenableSerialPorts();
    const struct {
        const char* fFormat;
        std::string fHeader;
        std::string fRowStart;  // %: the port
    } formats[] = {
        {"text", "port", "%  "},
        {"csv", "port,description,manufacturer,serial,by_id\n", "%,"},
        {"json", "", "{\"port\":\"%\",\"description\":"},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.fFormat);
        const TCliResult result = RunCli({"ports", "--format", f.fFormat});
        EXPECT_EQ(result.fExit, 0);
        EXPECT_EQ(result.fErr, "");
        std::istringstream lines(result.fOut);
        std::string line;
        // JSON has no header line, so its first line is already a port.
        if (*f.fFormat != 'j') {
            std::getline(lines, line);
            // The header's length counts its line break, so the part compared is one character
            // longer than the CSV header's text. A column added at its end would be noticed. For
            // text just the first word is checked, as the widths depend on the ports.
            EXPECT_EQ(line.substr(0, f.fHeader.size()), f.fHeader.substr(0, f.fHeader.find('\n')));
        }
        for (const std::string& port : ports) {
            ASSERT_TRUE(std::getline(lines, line)) << port;
            std::string start = f.fRowStart;
            // Puts the port in place of the % sign: for CSV the row has to start with the port and
            // a comma.
            start.replace(start.find('%'), 1, port);
            EXPECT_EQ(line.substr(0, start.size()), start);
        }
        EXPECT_FALSE(std::getline(lines, line)) << "no more rows than ports: " << line;
    }
}

// Over fake /dev, sysfs and by-id trees with pseudo-terminals behind the
// nodes (in-process, to hand it the trees): each port with its USB device's
// words and its by-id name, where it has them.
TEST(CliPorts, ShowsWhatIdentifiesEachPort) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("tarvel-cli-ports-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // The masters stay open until the end of the test. The other ends are closed here, so that the
    // program can open them itself by their names.
    int masters[2];
    std::string slaves[2];
    for (int i = 0; i < 2; ++i) {
        int slave = -1;
        char name[256];
        ASSERT_EQ(::openpty(&masters[i], &slave, name, nullptr, nullptr), 0);
        ::close(slave);
        slaves[i] = name;
    }
    // The words about the device lie in its own folder, two levels above the one the port's device
    // link leads to. The program has to climb from the port to find them.
    const fs::path usbDevice = root / "devices" / "usb1" / "1-1";
    fs::create_directories(usbDevice / "1-1:1.0" / "ttyUSB0");
    std::ofstream(usbDevice / "idVendor") << "0403\n";
    std::ofstream(usbDevice / "product") << "FT232R USB UART\n";
    // The comma is there for the CSV row, which has to quote this field.
    std::ofstream(usbDevice / "manufacturer") << "FTDI, Inc.\n";
    std::ofstream(usbDevice / "serial") << "A10K3Z9B\n";
    // The second port sits on a device with no such words, so its details have to come out as none
    // in each format.
    fs::create_directories(root / "devices" / "platform" / "serial8250");
    fs::create_directories(root / "sys" / "ttyUSB0");
    fs::create_directories(root / "sys" / "ttyS0");
    fs::create_directory_symlink(usbDevice / "1-1:1.0" / "ttyUSB0", root / "sys" / "ttyUSB0" / "device");
    fs::create_directory_symlink(root / "devices" / "platform" / "serial8250", root / "sys" / "ttyS0" / "device");
    std::ofstream(root / "sys" / "ttyS0" / "type") << "4\n";
    fs::create_directories(root / "dev");
    fs::create_directories(root / "by-id");
    fs::create_symlink(slaves[0], root / "dev" / "ttyUSB0");
    fs::create_symlink(slaves[1], root / "dev" / "ttyS0");
    const std::string byId = (root / "by-id" / "usb-FTDI_FT232R_USB_UART_A10K3Z9B-if00-port0").string();
    // The by-id name and the node in the fake /dev lead to the same pseudo-terminal, which is what
    // ties the name to the port.
    fs::create_symlink(slaves[0], byId);
    const std::string usb = (root / "dev" / "ttyUSB0").string();
    const std::string board = (root / "dev" / "ttyS0").string();

    // Runs the command in this process and returns its standard output. The stream is closed
    // before the text is copied, because the buffer and its size are settled only then; the buffer
    // is freed after the copy.
    auto Run = [&](const char* aFormat) {
        const std::vector<std::string> args{"ports", "--format", aFormat};
        const std::vector<std::string_view> views(args.begin(), args.end());
        char* out = nullptr;
        std::size_t outSize = 0;
        TCliEnvironment environment;
        environment.fOut = ::open_memstream(&out, &outSize);
        environment.fErr = stderr;
        environment.fStopRequested = [] { return false; };
        environment.fPortDirs = {(root / "dev").string(), (root / "sys").string(), (root / "by-id").string()};
        EXPECT_EQ(RunCliCommand(ParseCliArguments(views), environment), 0);
        std::fclose(environment.fOut);
        const std::string text(out, outSize);
        std::free(out);
        return text;
    };
    // The first column is as wide as the longer path, the one of ttyUSB0, and "port" takes 4
    // characters of it. The path of ttyS0 is two shorter, hence four spaces after it in the row:
    // two of padding and two of gap.
    const std::string pad(usb.size() - 4, ' ');
    // The rows are in the order of the names, ttyS0 before ttyUSB0. None is "-" here, an empty
    // field in CSV and null in JSON.
    EXPECT_EQ(Run("text"), "port" + pad + "  description      manufacturer  serial    by_id\n" + board +
                               "    -                -             -         -\n" + usb +
                               "  FT232R USB UART  FTDI, Inc.    A10K3Z9B  " + byId + "\n");
    EXPECT_EQ(Run("csv"), "port,description,manufacturer,serial,by_id\n" + board + ",,,,\n" + usb +
                              ",FT232R USB UART,\"FTDI, Inc.\",A10K3Z9B," + byId + "\n");
    EXPECT_EQ(Run("json"), "{\"port\":\"" + board +
                               "\",\"description\":null,\"manufacturer\":null,\"serial\":null,\"by_id\":null}\n"
                               "{\"port\":\"" +
                               usb +
                               "\",\"description\":\"FT232R USB UART\",\"manufacturer\":\"FTDI, Inc.\","
                               "\"serial\":\"A10K3Z9B\",\"by_id\":\"" +
                               byId + "\"}\n");
    for (int master : masters) ::close(master);
    fs::remove_all(root);
}

}  // namespace

namespace {

// The line behind a link of its own (a name that outlives the line, as a
// by-id name outlives an adapter), and a second line plugged in behind it.
class CliLostPortTest : public CliLineTest {
protected:
    // Starts a line of sensors of the first family behind fLink. Tests drop the old line with
    // fLine.reset() before they call it again, so two lines never claim the link at once.
    void PlugLine(std::initializer_list<std::uint8_t> aAddresses) {
        std::vector<linesim::TSensorConfig> sensors;
        for (const std::uint8_t address : aAddresses)
            sensors.push_back({.fFamily = sfRT40, .fAddress = address, .fBaudRate = kLineBaudRate});
        fLine = std::make_unique<linesim::TLineSim>(sensors, linesim::TLineOptions{.fLinkPath = fLink});
        fLine->Start();
    }
    // An endless reading of address 3 as CSV, with the options of the test at the end.
    std::vector<std::string> ReadArgs(std::initializer_list<std::string> aExtra) const {
        std::vector<std::string> args =
            Args({"read", "--address", "3", "--count", "0", "--interval", "0", "--format", "csv"});
        // Args() has put in the port of the current line. It is replaced by the link, the one name
        // that still holds after the line has been replaced. Each option of Args() is followed by
        // a value, so the next element exists.
        for (std::size_t i = 0; i < args.size(); ++i)
            if (args[i] == "--port") args[i + 1] = fLink;
        args.insert(args.end(), aExtra);
        return args;
    }
    // Counts line breaks, so the header is one of the rows.
    static std::size_t Rows(const std::string& aOut) {
        return static_cast<std::size_t>(std::count(aOut.begin(), aOut.end(), '\n'));
    }

    // The process number keeps two runs of the tests on one machine from sharing the link.
    const std::string fLink =
        (std::filesystem::temp_directory_path() / ("tarvel-cli-" + std::to_string(::getpid()) + "-lost")).string();
};

}  // namespace

TEST_F(CliLostPortTest, ALostPortEndsTheReadingWithThreeAndTheCause) {
    PlugLine({3});
    TCliProcess cli({.fArgs = ReadArgs({})});
    // Waits for a good row, so that the port is lost in the middle of reading and not while it is
    // being opened.
    ASSERT_TRUE(cli.AwaitOutput(",ОК.\n"));
    fLine.reset();  // pulled
    const TCliResult result = cli.Finish();
    EXPECT_EQ(result.fExit, 3);
    // The loss is told twice: by the session's line in the log and by the tool's own reason with
    // the system's words.
    EXPECT_NE(result.fErr.find(Line(lm::kPortLost, {fLink, std::string(lm::kLossIo)})), std::string::npos)
        << result.fErr;
    EXPECT_NE(result.fErr.find("tarvel-cli: lost the port " + fLink + ": Input/output error"), std::string::npos);
    // The reading under way fails along with the port, but that says nothing about the sensor, so
    // it must not be logged as the sensor's failure.
    EXPECT_EQ(result.fErr.find("Ошибка"), std::string::npos) << "no failed reading for the cycle cut short";
    EXPECT_GE(Rows(result.fOut), 2u) << "the header and the rows read before";
}

TEST_F(CliLostPortTest, WithReconnectItWaitsForTheDeviceAndGoesOnReading) {
    const std::string file = fLink + ".csv";
    std::filesystem::remove(file);
    // Counts the lines of the file, its header included, and gives 0 as long as the file does not
    // exist. The file can thus be watched while the program writes it.
    const auto rowsInFile = [&file] {
        std::ifstream in(file);
        return static_cast<std::size_t>(
            std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
    };
    // Looks at the file every 20 ms until it has enough lines or the time is up. The last look
    // decides, so rows that came during the final pause still count.
    const auto awaitRows = [&](std::size_t aRows) {
        const auto deadline = std::chrono::steady_clock::now() + kCliAwait;
        while (rowsInFile() < aRows && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return rowsInFile() >= aRows;
    };
    PlugLine({3});
    TCliProcess cli({.fArgs = ReadArgs({"--reconnect", "--output", file})});
    // Three lines are the header and two rows, so the reading is under way before the line goes.
    ASSERT_TRUE(awaitRows(3));
    fLine.reset();
    // Away for a while: the reading waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Counted after the pause, when the rows of the first line are all in the file. The two more
    // waited for below can come only from the second line.
    const std::size_t before = rowsInFile();
    PlugLine({3});
    EXPECT_TRUE(awaitRows(before + 2)) << "reading goes on once the device is back";
    cli.Signal(SIGINT);
    const TCliResult result = cli.Finish();
    std::filesystem::remove(file);
    EXPECT_EQ(result.fExit, 130);
    const std::size_t lost = result.fErr.find(Line(lm::kPortLost, {fLink, std::string(lm::kLossIo)}));
    const std::size_t waiting = result.fErr.find(Line(lm::kPortReopenWait, {fLink, fLink}));
    const std::size_t reopened = result.fErr.find(Line(lm::kPortReopened, {fLink, kLineBaudRate}));
    ASSERT_NE(lost, std::string::npos) << result.fErr;
    ASSERT_NE(waiting, std::string::npos) << result.fErr;
    ASSERT_NE(reopened, std::string::npos) << result.fErr;
    // The loss, the wait and the reopening have to be told in this order, which is the order of
    // their places in the log.
    EXPECT_LT(lost, waiting);
    EXPECT_LT(waiting, reopened);
}

TEST_F(CliLostPortTest, WithReconnectReadAllGoesOnRoundAfterRoundOnceTheDeviceIsBack) {
    PlugLine({2, 3});
    std::vector<std::string> args = ReadArgs({"--reconnect"});
    // Every sensor of the line in turn instead of the one at --address.
    const auto address = std::find(args.begin(), args.end(), "--address");
    // Takes out the option and its value, two elements. The iterator is not valid after that, and
    // the new options go in at the end.
    args.erase(address, address + 2);
    args.insert(args.end(), {"--all", "--from", "1", "--to", "3"});
    // Matches good rows only and keeps the address, 2 or 3. A row with a failed result does not
    // count as reading that goes on.
    const std::regex row(",([23])," + kRT40 + ",[^\n]*,ОК\\.\n");
    // The addresses of the rows read so far, past the first aFrom characters.
    const auto addresses = [&row](const std::string& aOut, std::size_t aFrom) {
        std::string order;
        // Writes the addresses one after the other, so two full rounds read as "2323" and the
        // length is the number of good rows.
        for (auto it = std::sregex_iterator(aOut.begin() + std::ptrdiff_t(aFrom), aOut.end(), row);
             it != std::sregex_iterator(); ++it)
            order += (*it)[1].str();
        return order;
    };
    TCliProcess cli({.fArgs = args});
    // Four good rows are two rounds over both sensors, so the order of the rounds is settled
    // before the line goes.
    ASSERT_TRUE(cli.Await([&](const TCliResult& aSoFar) { return addresses(aSoFar.fOut, 0).size() >= 4; }));
    fLine.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // The output only grows, so this length taken during the pause marks the start of the second
    // line's rows in the final output too.
    const std::size_t before = cli.SoFar().fOut.size();
    PlugLine({2, 3});
    EXPECT_TRUE(cli.Await([&](const TCliResult& aSoFar) { return addresses(aSoFar.fOut, before).size() >= 5; }))
        << "reading goes on once the device is back";
    cli.Signal(SIGINT);
    const TCliResult result = cli.Finish();
    EXPECT_EQ(result.fExit, 130);
    // Once the device is back, the rounds take both sensors in the order
    // found: never one sensor twice running.
    const std::string order = addresses(result.fOut, before);
    ASSERT_GE(order.size(), 5u) << result.fOut;
    // With two sensors a right order alternates, as in "23232". An address that repeats would mean
    // that the other sensor was skipped after the port came back.
    for (std::size_t i = 1; i < order.size(); ++i) EXPECT_NE(order[i], order[i - 1]) << order;
    // A failed reading leaves both angles empty, which puts three commas in a row after the
    // driver's name.
    EXPECT_EQ(result.fOut.substr(before).find(",,,"), std::string::npos) << "no failed reading:\n" << result.fOut;
}

// The project's version, the one Tarvel and tarvel-linesim print too; no
// driver is loaded and no port opened for it, so nothing goes to standard
// error.
TEST(CliProgram, PrintsTheProjectsVersionAlone) {
    const TCliResult result = RunCli({"--version"});
    EXPECT_EQ(result.fExit, 0);
    // The version is a string literal set by the build, joined to the name at compile time, so the
    // test follows it when it changes.
    EXPECT_EQ(result.fOut, "tarvel-cli " TARVEL_PROJECT_VERSION "\n");
    EXPECT_EQ(result.fErr, "");
}
