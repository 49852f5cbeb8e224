// The recording of readings: its rows as tarvel-cli's CSV writes them, a
// file appended to only under the same header, and files that cannot be
// written. (A writer killed mid-run: cli_line_test.cpp.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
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

}  // namespace
