// The recording of readings: its rows as tarvel-cli's CSV writes them, their
// time, a file appended to only under the same header, and files that
// cannot be written. (A writer killed mid-run: cli_line_test.cpp.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "command_result.h"
#include "reading_recorder.h"

namespace {

const std::string kHeader = "time,address,driver,x,y,units,temp1,temp2,result\n";
const std::string kTime = "2026-12-16T05:33:12.345+03:00";
const std::string kOK = CommandResultText[crOK];

TPollReading Reading(TCommandResult aX, TCommandResult aY, std::optional<TCommandResult> aT) {
    TPollReading reading;
    reading.fSensor.fAddress = 7;
    reading.fSensor.fDeviceName = "Датчик, \"A\"";
    reading.fResultX = aX;
    reading.fAngleX = 0.5;
    reading.fResultY = aY;
    reading.fAngleY = -1.2345;
    reading.fResultT = aT;
    reading.fTemp1 = 21.125;  // a true half in binary: to the even neighbour
    reading.fTemp2 = 23.5;
    return reading;
}

std::string FileText(const std::filesystem::path& aPath) {
    std::ifstream file(aPath, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class ReadingRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fFolder = std::filesystem::temp_directory_path() /
                  ("tarvel_recorder_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(fFolder);
        std::filesystem::create_directories(fFolder);
        fPath = (fFolder / "показания.csv").string();
    }
    void TearDown() override { std::filesystem::remove_all(fFolder); }

    std::filesystem::path fFolder;
    std::string fPath;
};

TEST_F(ReadingRecorderTest, RowsAreTheReadCsvWithEmptyValuesNotReadAndTheFirstFailure) {
    const std::string name = "\"Датчик, \"\"A\"\"\"";
    struct TCase {
        TPollReading fReading;
        bool fArcSeconds;
        std::string fRow;
    };
    const TCase cases[] = {
        {Reading(crOK, crOK, crOK), false, kTime + ",7," + name + ",0.5,-1.2345,deg,21.12,23.5," + kOK + "\n"},
        {Reading(crOK, crOK, crOK), true, kTime + ",7," + name + ",1800,-4444.2,arcsec,21.12,23.5," + kOK + "\n"},
        {Reading(crNoAnswer, crOK, crOK), false,
         kTime + ",7," + name + ",,-1.2345,deg,21.12,23.5," + CommandResultText[crNoAnswer] + "\n"},
        {Reading(crOK, crIncorrectAnswer, crNoAnswer), false,
         kTime + ",7," + name + ",0.5,,deg,,," + CommandResultText[crIncorrectAnswer] + "\n"},
        // A driver that threw before the temperatures: no result of theirs.
        {Reading(crOK, crOK, std::nullopt), false,
         kTime + ",7," + name + ",0.5,-1.2345,deg,,," + CommandResultText[crInternalError] + "\n"},
    };
    TReadingRecorder recorder;
    ASSERT_TRUE(recorder.Open(fPath));
    std::string expected = kHeader;
    for (const TCase& c : cases) {
        ASSERT_TRUE(recorder.Write(kTime, c.fReading, c.fArcSeconds));
        expected += c.fRow;
        // On the disk before the next row: nothing waits in a buffer.
        EXPECT_EQ(FileText(fPath), expected);
    }
}

TEST_F(ReadingRecorderTest, AFileWithTheSameHeaderIsAppendedToAndOneWithAnotherIsRefused) {
    const std::string row = kTime + ",7,\"Датчик, \"\"A\"\"\",0.5,-1.2345,deg,21.12,23.5," + kOK + "\n";
    struct TCase {
        const char* fName;
        std::string fBefore;
        bool fAccepted;
        std::string fAfter;  // when accepted
    };
    const TCase cases[] = {
        {"new", "", true, kHeader + row},
        {"same header", kHeader + row, true, kHeader + row + row},
        {"same header, Windows line ends", "time,address,driver,x,y,units,temp1,temp2,result\r\n", true,
         "time,address,driver,x,y,units,temp1,temp2,result\r\n" + row},
        // A row cut short by a pulled plug stays apart from the next.
        {"last row cut short", kHeader + "2026-12-16T05:33", true, kHeader + "2026-12-16T05:33\n" + row},
        {"another header", "address,driver\n7,X\n", false, ""},
        {"one column less", "time,address,driver,x,y,units,temp1,temp2\n", false, ""},
        {"no line end, other text", "hello", false, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fName);
        std::filesystem::remove(fPath);
        if (!c.fBefore.empty()) std::ofstream(fPath, std::ios::binary) << c.fBefore;
        TReadingRecorder recorder;
        EXPECT_EQ(recorder.Open(fPath), c.fAccepted);
        if (c.fAccepted) {
            EXPECT_TRUE(recorder.Write(kTime, Reading(crOK, crOK, crOK), false));
            EXPECT_EQ(FileText(fPath), c.fAfter);
        } else {
            EXPECT_EQ(recorder.Failure(), rfOtherHeader);
            EXPECT_FALSE(recorder.IsOpen());
            EXPECT_EQ(FileText(fPath), c.fBefore);  // not touched
        }
    }
}

TEST_F(ReadingRecorderTest, AFileThatCannotBeWrittenSaysWhy) {
    struct TCase {
        std::string fPath;
        TRecordingFailure fFailure;
        int fErrorCode;
    };
    const TCase cases[] = {
        {(fFolder / "нет такой папки" / "a.csv").string(), rfOpen, ENOENT},
        {fFolder.string(), rfOpen, EISDIR},
        {"/dev/full", rfWrite, ENOSPC},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fPath);
        TReadingRecorder recorder;
        EXPECT_FALSE(recorder.Open(c.fPath));
        EXPECT_FALSE(recorder.IsOpen());
        EXPECT_EQ(recorder.Failure(), c.fFailure);
        EXPECT_EQ(recorder.ErrorCode(), c.fErrorCode);
        EXPECT_EQ(recorder.ErrorText(), std::strerror(c.fErrorCode));
        // Not open: a row fails too, and says so.
        EXPECT_FALSE(recorder.Write(kTime, Reading(crOK, crOK, crOK), false));
        EXPECT_EQ(recorder.Failure(), rfWrite);
    }
}

TEST_F(ReadingRecorderTest, ARowThatDoesNotFitFailsAndTheNextStartsOnALineOfItsOwn) {
    TReadingRecorder recorder;
    ASSERT_TRUE(recorder.Open(fPath));
    const std::string row = kTime + ",7,\"Датчик, \"\"A\"\"\",0.5,-1.2345,deg,21.12,23.5," + kOK + "\n";
    // The file may grow by ten bytes only: the row is cut short there.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = kHeader.size() + 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = recorder.Write(kTime, Reading(crOK, crOK, crOK), false);
    const int code = recorder.ErrorCode();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(written);
    EXPECT_EQ(recorder.Failure(), rfWrite);
    EXPECT_EQ(code, EFBIG);
    EXPECT_TRUE(recorder.IsOpen());
    // Room again: the next row stands apart from what was cut short.
    EXPECT_TRUE(recorder.Write(kTime, Reading(crOK, crOK, crOK), false));
    EXPECT_EQ(FileText(fPath), kHeader + row.substr(0, 10) + "\n" + row);
}

std::tm Time(int aYear, int aMonth, int aDay, int aHour, int aMinute, int aSecond) {
    std::tm time{};
    time.tm_year = aYear - 1900;
    time.tm_mon = aMonth - 1;
    time.tm_mday = aDay;
    time.tm_hour = aHour;
    time.tm_min = aMinute;
    time.tm_sec = aSecond;
    return time;
}

TEST(CycleTime, TimesAreIsoWithMillisecondsAndTheOffsetOfTheirDay) {
    struct TCase {
        std::tm fLocal;
        std::tm fUtc;
        int fMillis;
        const char* fText;
    };
    const TCase cases[] = {
        {Time(2026, 12, 16, 5, 33, 12), Time(2026, 12, 16, 5, 33, 12), 345, "2026-12-16T05:33:12.345+00:00"},
        {Time(2026, 12, 16, 8, 33, 12), Time(2026, 12, 16, 5, 33, 12), 5, "2026-12-16T08:33:12.005+03:00"},
        // Across midnight, a year's end and a leap day, with half and quarter hours.
        {Time(2026, 1, 1, 2, 30, 0), Time(2025, 12, 31, 23, 0, 0), 0, "2026-01-01T02:30:00.000+03:30"},
        {Time(2025, 12, 31, 20, 0, 59), Time(2026, 1, 1, 1, 0, 59), 999, "2025-12-31T20:00:59.999-05:00"},
        {Time(2024, 3, 1, 0, 15, 0), Time(2024, 2, 29, 18, 30, 0), 1, "2024-03-01T00:15:00.001+05:45"},
        {Time(2024, 2, 29, 13, 0, 0), Time(2024, 3, 1, 0, 30, 0), 10, "2024-02-29T13:00:00.010-11:30"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(IsoTimeText(c.fLocal, c.fMillis, UtcOffsetMinutes(c.fLocal, c.fUtc)), c.fText) << c.fText;
    }
}

// A reading's time (the window's recording's, tarvel-cli's rows') is the
// instant its cycle began, told in the local zone:
// the test's own zone five hours and three quarters east of UTC (a POSIX
// rule, no time-zone files needed), restored after.
TEST(CycleTime, ACyclesTimeIsItsStartToTheMillisecondInTheLocalZone) {
    using namespace std::chrono;
    const char* const zone = std::getenv("TZ");
    const std::optional<std::string> before = zone ? std::optional<std::string>(zone) : std::nullopt;
    ::setenv("TZ", "<+0545>-05:45", 1);
    ::tzset();
    struct TCase {
        system_clock::time_point fStart;
        const char* fText;
    };
    const sys_days day{year{2026} / 12 / 16};
    const TCase cases[] = {
        {day + 5h + 33min + 12s + 345ms, "2026-12-16T11:18:12.345+05:45"},
        // Milliseconds cut, not rounded: 999.9 is still the day before.
        {day + 18h + 14min + 59s + 999900us, "2026-12-16T23:59:59.999+05:45"},
        {day + 18h + 15min, "2026-12-17T00:00:00.000+05:45"},
        {day, "2026-12-16T05:45:00.000+05:45"},
    };
    for (const TCase& c : cases) EXPECT_EQ(CycleTimeText(c.fStart), c.fText) << c.fText;
    if (before)
        ::setenv("TZ", before->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
