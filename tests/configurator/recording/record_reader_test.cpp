// A recording read back: the rows TReadingRecorder writes, whatever the
// machine's time zone; lines that are no row skipped and counted; a file of
// another table refused. And the statistics of a run of readings against a
// plain two-pass computation.
#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <algorithm>
#include <string>
#include <vector>

#include "command_result.h"
#include "data_text.h"
#include "reading_recorder.h"
#include "reading_stats.h"
#include "record_reader.h"

namespace {

using namespace std::chrono;

// Runs recording text through ReadRecording and compares the rows, the skipped-line count and the
// failure code with what went in, then exercises ParseIsoTime and TStatisticsSum directly. The
// fixture gives a test its own directory: Write puts text into a file there and returns its path,
// and Read collects what the visitor is handed. The two bulk tests pass ReadRecording their own
// visitor instead, so rows are checked as they stream and need not be stored. Expected times are
// built by Utc, which does not depend on the TZ variable that TTimeZone changes for the whole
// process.
const std::string kHeader = "time,address,driver,x,y,units,temp1,temp2,result\n";

// The machine's time zone for a test's length (POSIX rules: no tz database needed).
class TTimeZone {
public:
    explicit TTimeZone(const char* aZone) {
        // The old value is copied before setenv runs, because the pointer getenv returns may not
        // survive a change to the same variable.
        if (const char* old = std::getenv("TZ")) fOld = old;
        ::setenv("TZ", aZone, 1);
        ::tzset();
    }
    // A variable that was not set is removed again rather than set to an empty string, since the C
    // library does not treat the two alike. The last tzset makes the restored zone take effect.
    ~TTimeZone() {
        if (fOld)
            ::setenv("TZ", fOld->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> fOld;
};

class RecordReader : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time in separate
        // processes out of each other's directory, which TearDown deletes whole.
        fDir =
            std::filesystem::temp_directory_path() / ("tarvel_record_reader_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(fDir);
    }
    void TearDown() override { std::filesystem::remove_all(fDir); }

    // The stream is a temporary, so it is flushed and closed at the end of its statement, before
    // the path is returned. The file name is fixed: a second call in the same test replaces the
    // first text. Binary mode keeps line ends exactly as the test spelled them.
    std::string Write(const std::string& aText) {
        const std::filesystem::path path = fDir / "recording.csv";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << aText;
        return path.string();
    }

    // The vectors run in parallel: index i is the same row in each. For a row kept in fRows, take
    // its texts from fDrivers and fResults, not from the row's own fDriver and fResult.
    struct TRead {
        TRecordReadResult fResult;
        std::vector<TRecordRow> fRows;
        std::vector<std::string> fDrivers;  // the rows' texts outlive the visit here
        std::vector<std::string> fResults;
        std::vector<bool> fFailed;
    };
    TRead Read(const std::string& aPath) {
        TRead read;
        // Returning true asks for the next row; false would stop the reading early. Failed() is
        // called during the visit, like the copying of the texts, so no test has to call it on a
        // kept row.
        read.fResult = ReadRecording(aPath, [&read](const TRecordRow& aRow) {
            read.fRows.push_back(aRow);
            read.fDrivers.emplace_back(aRow.fDriver);
            read.fResults.emplace_back(aRow.fResult);
            read.fFailed.push_back(aRow.Failed());
            return true;
        });
        return read;
    }

    std::filesystem::path fDir;
};

TRecordTime Utc(int aYear, unsigned aMonth, unsigned aDay, int aHour, int aMinute, int aSecond, int aMillis = 0) {
    return TRecordTime(sys_days(year(aYear) / aMonth / aDay)) + hours(aHour) + minutes(aMinute) + seconds(aSecond) +
           milliseconds(aMillis);
}

// Y gets the same result as X, so a failed angle means both axes failed. The angles and
// temperatures are filled in even then, which lets a test tell values left out because of the
// result from values that were absent to begin with.
TPollReading Reading(std::uint8_t aAddress, const std::string& aDriver, double aX, double aY, TCommandResult aXResult,
                     std::optional<TCommandResult> aTResult) {
    TPollReading reading;
    reading.fSensor.fAddress = aAddress;
    reading.fSensor.fDeviceName = aDriver;
    reading.fResultX = aXResult;
    reading.fAngleX = aX;
    reading.fResultY = aXResult == crOK ? crOK : aXResult;
    reading.fAngleY = aY;
    reading.fResultT = aTResult;
    reading.fTemp1 = 21.25;
    reading.fTemp2 = -3.5;
    return reading;
}

TEST_F(RecordReader, ReadsBackWhatTheRecorderWroteWithFailuresAndACutRow) {
    const std::filesystem::path path = fDir / "recording.csv";
    {
        // The recorder lives in its own block so that it is destroyed before the raw append below
        // and before the file is read.
        TReadingRecorder recorder;
        ASSERT_TRUE(recorder.Open(path.string()));
        // Two sensors, one with a name that needs quotes; a failed angle, a
        // failed temperature; seconds of arc.
        ASSERT_TRUE(
            recorder.Write("2026-12-16T05:33:12.345+03:00", Reading(1, "ВЕКТ РТ40", 0.5, -1.25, crOK, crOK), false));
        ASSERT_TRUE(recorder.Write("2026-12-16T05:33:12.900+03:00",
                                   Reading(12, "Датчик, \"A\"", 0.0, 0.0, crNoAnswer, std::nullopt), false));
        ASSERT_TRUE(recorder.Write("2026-12-15T21:33:13.345-05:00",
                                   Reading(12, "Датчик, \"A\"", 0.25, 2.0, crOK, crIncorrectAnswer), true));
    }
    // A row cut short by a pulled plug.
    std::ofstream(path, std::ios::binary | std::ios::app) << "2026-12-16T05:33:14.345+03:00,1,ВЕКТ РТ40,0.5,-1.2";

    const TRead read = Read(path.string());
    EXPECT_EQ(read.fResult.fFailure, rrfNone);
    // The cut row has five of the nine fields and no line end. It counts as one skipped line and
    // does not spoil the three rows before it.
    EXPECT_EQ(read.fResult.fSkipped, 1u);
    ASSERT_EQ(read.fRows.size(), 3u);

    const TRecordRow& first = read.fRows[0];
    EXPECT_EQ(first.fTime, Utc(2026, 12, 16, 2, 33, 12, 345));
    EXPECT_EQ(first.fAddress, 1);
    EXPECT_EQ(read.fDrivers[0], "ВЕКТ РТ40");
    // Exact comparison works here because 0.5, -1.25, 21.25 and -3.5 all have exact binary forms.
    EXPECT_EQ(first.fX, 0.5);
    EXPECT_EQ(first.fY, -1.25);
    EXPECT_FALSE(first.fArcSeconds);
    EXPECT_EQ(first.fTemp1, 21.25);
    EXPECT_EQ(first.fTemp2, -3.5);
    EXPECT_FALSE(read.fFailed[0]);

    // Nothing read, nothing invented.
    const TRecordRow& failed = read.fRows[1];
    EXPECT_EQ(read.fDrivers[1], "Датчик, \"A\"");
    // The reading held angles of 0.0 and temperatures of 21.25 and -3.5, yet all four come back as
    // NaN, so a failure cannot be mistaken for a true zero.
    EXPECT_TRUE(std::isnan(failed.fX) && std::isnan(failed.fY) && std::isnan(failed.fTemp1) &&
                std::isnan(failed.fTemp2));
    EXPECT_TRUE(read.fFailed[1]);
    EXPECT_EQ(read.fResults[1], CommandResultText[crNoAnswer]);

    const TRecordRow& third = read.fRows[2];
    // 21:33:13.345 on the 15th at five hours behind UTC is 02:33:13.345 on the 16th, so the offset
    // also carries the date over.
    EXPECT_EQ(third.fTime, Utc(2026, 12, 16, 2, 33, 13, 345));
    EXPECT_TRUE(third.fArcSeconds);
    // The angles handed to the recorder as 0.25 and 2.0 degrees come back as 900 and 7200 seconds
    // of arc; the row keeps the recording's units, with fArcSeconds telling which they are.
    EXPECT_EQ(third.fX, 0.25 * 3600);
    EXPECT_EQ(third.fY, 2.0 * 3600);
    EXPECT_TRUE(std::isnan(third.fTemp1));
    // The angles were read and only the temperature failed, so the row keeps its angles and its
    // result text is the temperature's.
    EXPECT_EQ(read.fResults[2], CommandResultText[crIncorrectAnswer]);
}

TEST_F(RecordReader, SkipsAndCountsEveryLineThatIsNoRowOfOurs) {
    const std::string good = "2026-12-16T05:33:12.345+03:00,1,D,0.5,1,deg,20,21,ОК.\n";
    const char* const bad[] = {
        "2026-12-16T05:33:12.345+03:00,1,D,0.5,1,deg,20,21\n",        // a field short
        "2026-12-16T05:33:12.345+03:00,1,D,0.5,1,deg,20,21,ОК.,x\n",  // a field over
        "2026-12-16T05:33:12.345,1,D,0.5,1,deg,20,21,ОК.\n",          // no offset
        "2026-02-30T05:33:12.345+03:00,1,D,0.5,1,deg,20,21,ОК.\n",    // no such day
        "2026-12-16T05:33:12.345+03:00,256,D,0.5,1,deg,20,21,ОК.\n",  // no such address
        "2026-12-16T05:33:12.345+03:00,1,D,0.5x,1,deg,20,21,ОК.\n",   // junk after a number
        "2026-12-16T05:33:12.345+03:00,1,D,0.5,1,rad,20,21,ОК.\n",    // unknown units
        "2026-12-16T05:33:12.345+03:00,1,\"D,0.5,1,deg,20,21,ОК.\n",  // a quote that never closes
        "2026-12-16T05:33:12.345+03:00,1,D,,,deg,,,Нет ответа от\n",  // cut in its result, mid-file
    };
    std::string text = kHeader + good;
    // Each bad line already ends in a line feed, so the added one makes the blank line. The good
    // row after it shows that the reader recovers, even after an open quote. With nine bad lines
    // that gives nine skipped and ten rows; a blank line counted as skipped would break the first
    // figure.
    for (const char* line : bad) text += std::string(line) + "\n" + good;  // and a blank line, passed over
    const TRead read = Read(Write(text));
    EXPECT_EQ(read.fResult.fFailure, rrfNone);
    EXPECT_EQ(read.fResult.fSkipped, std::size(bad));
    EXPECT_EQ(read.fRows.size(), std::size(bad) + 1);
}

TEST_F(RecordReader, RefusesAFileThatIsNotARecording) {
    const struct {
        const char* fName;
        std::string fText;
    } cases[] = {
        {"another table", "time,address,driver,x,y,units,temp1,temp2\n2026-12-16T05:33:12+03:00,1,D,0,0,deg,0,0\n"},
        {"empty", ""},
        {"no header, only rows", "2026-12-16T05:33:12.345+03:00,1,D,0.5,1,deg,20,21,ОК.\n"},
        {"one long line", std::string(3u << 20, 'x')},
    };
    // Refusal comes from the header alone: the cases with a data row still yield no rows. The long
    // line is 3 MiB without a line end, so the reader has to give up without finding one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fName);
        const TRead read = Read(Write(c.fText));
        EXPECT_EQ(read.fResult.fFailure, rrfOtherHeader);
        EXPECT_TRUE(read.fRows.empty());
    }
    // A header in Windows' line ends, with a byte order mark, is ours.
    EXPECT_EQ(Read(Write("\xEF\xBB\xBFtime,address,driver,x,y,units,temp1,temp2,result\r\n"
                         "2026-12-16T05:33:12.345+03:00,1,D,0.5,1,deg,20,21,ОК.\r\n"))
                  .fRows.size(),
              1u);

    // The directory exists but this file was not written, so the open fails with ENOENT. That is a
    // different failure from a file that opens and has the wrong header.
    const TRead missing = Read((fDir / "none.csv").string());
    EXPECT_EQ(missing.fResult.fFailure, rrfOpen);
    EXPECT_EQ(missing.fResult.fErrorCode, ENOENT);
}

TEST_F(RecordReader, StreamsRowsAcrossItsBlocksAndPassesOverALineLongerThanOne) {
    // Some megabytes: rows cross the reader's block boundaries; a line longer
    // than a block, mid-file, counts once.
    constexpr int kRows = 60000;
    std::string text = kHeader;
    for (int i = 0; i < kRows; ++i) {
        // At 1,048,676 characters this line is 100 over 1 MiB. It stands before row 30000, so rows
        // on both sides of it must still arrive.
        if (i == kRows / 2) text += std::string((1u << 20) + 100, 'z') + "\n";
        text += "2026-12-16T05:33:12.345+03:00," + std::to_string(i % 8) + ",Инклинометр цифровой ВЕКТ РТ40," +
                std::to_string(i) + ",-1.5,deg,20.25,21.5,ОК.\n";
    }
    long long sum = 0;
    int rows = 0;
    bool inOrder = true;
    const TRecordReadResult result = ReadRecording(Write(text), [&](const TRecordRow& aRow) {
        // X holds the row's own number and the address cycles through 0 to 7, so a lost, repeated
        // or swapped row breaks the match from there on.
        inOrder = inOrder && aRow.fX == rows && aRow.fAddress == rows % 8;
        sum += static_cast<long long>(aRow.fX);
        ++rows;
        return true;
    });
    EXPECT_EQ(result.fFailure, rrfNone);
    EXPECT_EQ(result.fSkipped, 1u);
    EXPECT_EQ(rows, kRows);
    EXPECT_TRUE(inOrder);
    // The cast comes before the multiplication because 60000 * 59999 is 3,599,940,000, more than a
    // 32-bit int holds. The sum itself is 1,799,970,000.
    EXPECT_EQ(sum, static_cast<long long>(kRows) * (kRows - 1) / 2);

    // The visitor may stop it.
    int seen = 0;
    // The visitor returns true nine times and false on the tenth row; a count of exactly 10 shows
    // that no row is delivered after the refusal.
    const TRecordReadResult stopped = ReadRecording(Write(text), [&seen](const TRecordRow&) { return ++seen < 10; });
    EXPECT_TRUE(stopped.fStopped);
    EXPECT_EQ(seen, 10);
}

// Every number as NumberText writes it reads back as the C++ library reads
// it: the same double to the last bit, whatever the path the reader takes.
TEST_F(RecordReader, NumbersReadBackAsTheLibraryReadsThem) {
    // A fixed seed repeats the same sequence, so a failing number can be reproduced.
    std::mt19937_64 random(16122026);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 18);
    std::vector<std::string> texts = {
        "0",  "-0",  "0.1", "-0.000012345678901234", "123456789012345", "1E15", "9.9E-6", "0.30000000000000004",
        "1.", "INF", "-INF"};
    for (int i = 0; i < 4000; ++i) {
        const double value = mantissa(random) * std::pow(10.0, exponent(random));
        texts.push_back(NumberText(value));
        texts.push_back(NumberText(RoundToHundredths(value)));
    }
    std::string text = kHeader;
    for (const std::string& number : texts) text += "2026-12-16T05:33:12.345+03:00,1,D," + number + ",0,deg,0,0,ОК.\n";
    std::size_t at = 0;
    int differ = 0;
    const TRecordReadResult result = ReadRecording(Write(text), [&](const TRecordRow& aRow) {
        // Rows are paired with texts by arrival order, so one skipped row would shift the later
        // pairs. The checks after the reading, no skips and every text used, guard that pairing.
        const std::string& number = texts[at++];
        double expected = 0.0;
        std::from_chars(number.data(), number.data() + number.size(), expected);
        // Comparing bytes rather than values tells -0 from 0, which == would call equal.
        if (std::memcmp(&expected, &aRow.fX, sizeof expected) != 0) {
            ADD_FAILURE() << number << " read as " << aRow.fX;
            ++differ;
        }
        // Stops at the fifth difference, so a broken reader does not flood the output with up to
        // 8011 failures.
        return differ < 5;
    });
    EXPECT_EQ(result.fSkipped, 0u);
    EXPECT_EQ(at, texts.size());
}

TEST_F(RecordReader, TimesAreUtcWhateverTheMachinesZone) {
    const std::string text = kHeader +
                             "2026-12-16T05:33:12.345+03:00,1,D,1,1,deg,20,21,ОК.\n"
                             "2026-12-15T21:33:12.345-05:00,1,D,1,1,deg,20,21,ОК.\n"
                             "2026-12-16T08:03:12.345+0530,1,D,1,1,deg,20,21,ОК.\n";
    // POSIX zone strings count the offset westward: JST-9 is nine hours ahead of UTC and EST5EDT
    // five behind in winter. All three rows name 02:33:12.345 UTC; the third, 08:03 less 5:30,
    // also has its offset written without a colon.
    for (const char* zone : {"UTC0", "JST-9", "EST5EDT,M3.2.0,M11.1.0", "NPT-5:45"}) {
        SCOPED_TRACE(zone);
        const TTimeZone tz(zone);
        const TRead read = Read(Write(text));
        ASSERT_EQ(read.fRows.size(), 3u);
        for (const TRecordRow& row : read.fRows) EXPECT_EQ(row.fTime, Utc(2026, 12, 16, 2, 33, 12, 345));
    }
}

TEST(IsoTime, ParsesTheRecordingsFormAndWhatPeopleType) {
    const struct {
        const char* fText;
        std::optional<TRecordTime> fTime;
    } cases[] = {
        {"2026-12-16T05:33:12.345+03:00", Utc(2026, 12, 16, 2, 33, 12, 345)},
        {"2026-12-16T05:33:12.3456789-05:00", Utc(2026, 12, 16, 10, 33, 12, 345)},  // beyond a millisecond: dropped
        {"2026-12-16 05:33Z", Utc(2026, 12, 16, 5, 33, 0)},
        {"2024-02-29T00:00:00+00:00", Utc(2024, 2, 29, 0, 0, 0)},
        {"2026-12-16Z", Utc(2026, 12, 16, 0, 0, 0)},
        {"2026-12-16T05:33:12.345", std::nullopt},  // no offset: refused in a recording
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2026-12-16T24:00:00Z", std::nullopt},
        {"2026-12-16T05:60:00Z", std::nullopt},
        {"2026-12-16T05:33:12.Z", std::nullopt},
        {"2026-12-16T05:33:12+3:00", std::nullopt},
        {"2026-12-16T05:33:12+03:00 ", std::nullopt},
        {"2026-12-16T05:33:12ZZ", std::nullopt},
        {"16.12.2026 05:33:12", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fText);
        EXPECT_EQ(ParseIsoTime(c.fText, twoRefused), c.fTime);
    }
    // Typed without an offset: the machine's local time.
    const TTimeZone tz("JST-9");
    // Nine in the morning in a zone nine hours ahead is midnight UTC. In the next check the typed
    // +01:00 wins over the machine's zone and gives 08:00.
    EXPECT_EQ(ParseIsoTime("2026-12-16T09:00:00.250", twoLocal), Utc(2026, 12, 16, 0, 0, 0, 250));
    EXPECT_EQ(ParseIsoTime("2026-12-16T09:00:00+01:00", twoLocal), Utc(2026, 12, 16, 8, 0, 0));
}

// The statistics against the textbook's two passes, on readings far from
// zero with a small spread (where a naive sum of squares loses every digit),
// with some values not read.
TEST(ReadingStatistics, AgreeWithATwoPassComputation) {
    std::mt19937_64 random(20261216);
    std::normal_distribution<double> noise(0.0, 0.001);
    for (const double level : {0.0, -12.5, 1.0e6}) {
        SCOPED_TRACE(level);
        std::vector<double> values;
        TStatisticsSum sum;
        for (int i = 0; i < 100000; ++i) {
            // Zero is a multiple of 97, so the very first value added is a NaN; a minimum or
            // maximum seeded from it would show. The NaNs stay out of values, since minmax_element
            // needs an ordering that NaN does not have.
            if (i % 97 == 0) {
                sum.Add(std::nan(""));
                continue;
            }
            values.push_back(level + noise(random));
            sum.Add(values.back());
        }
        double mean = 0.0;
        for (const double v : values) mean += v;
        mean /= double(values.size());
        double squares = 0.0;
        for (const double v : values) squares += (v - mean) * (v - mean);
        // Divides by n - 1, the sample deviation, so TStatisticsSum has to use the same divisor to
        // agree.
        const double deviation = std::sqrt(squares / double(values.size() - 1));
        const auto [min, max] = std::minmax_element(values.begin(), values.end());

        const TAxisStatistics stats = sum.Result();
        EXPECT_EQ(stats.fCount, values.size());
        // The tolerance for the mean grows with the level, to 0.001 at one million, because
        // rounding errors scale with the values. The deviation keeps 1e-9 at every level, which is
        // what catches lost digits.
        EXPECT_NEAR(stats.fMean, mean, 1e-9 * std::max(1.0, std::abs(level)));
        EXPECT_NEAR(stats.fDeviation, deviation, 1e-9);
        EXPECT_EQ(stats.fMin, *min);
        EXPECT_EQ(stats.fMax, *max);
        EXPECT_EQ(stats.PeakToPeak(), *max - *min);
    }
    // One reading has no spread; none has nothing.
    TStatisticsSum one;
    one.Add(4.25);
    EXPECT_EQ(one.Result().fCount, 1u);
    EXPECT_EQ(one.Result().fMean, 4.25);
    // The n - 1 formula would be 0 / 0 for a single reading; the result is expected to be a plain
    // 0.0 instead.
    EXPECT_EQ(one.Result().fDeviation, 0.0);
    EXPECT_EQ(TStatisticsSum().Result().fCount, 0u);
}

}  // namespace
