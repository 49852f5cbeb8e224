// A recording read back for the chart: its reduced series and statistics
// against the live series' walk over the same (float-rounded) readings,
// against the file's own values within float32's rounding, the rows of
// several sensors, arcsec rows, failed readings as gaps, and a load that is
// cancelled keeping what it read.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "recording_store.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kStart = 1.8e12;
const TTimeSpan kAll{-1e300, 1e300};

double Rounded(double aValue) { return double(float(aValue)); }

// Readings a second apart, one in ten failed on some quantity, the angles
// near 12.3 degrees; after aGapAt a jump of 60 days (longer than a chunk's
// 32-bit offsets reach).
std::vector<TReadingPoint> Fixture(std::size_t aCount, std::size_t aGapAt) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.003);
    std::vector<TReadingPoint> points;
    double time = kStart;
    for (std::size_t i = 0; i < aCount; ++i) {
        time += i == aGapAt ? 60.0 * 86400e3 : 1000.0 + double(i % 3);
        TReadingPoint p{time, 12.3 + noise(random) + 0.01 * std::sin(double(i) / 300.0), -4.2 + noise(random),
                        20.0 + 0.01 * double(i % 500), 21.0};
        if (i % 10 == 3) p.fY = kNaN;
        if (i % 97 == 5) p.fTemp1 = p.fTemp2 = kNaN;
        points.push_back(p);
    }
    return points;
}

TEST(RecordingSeries, ReducesAndSumsUpAsTheLiveSeriesWalkDoes) {
    // 3 levels of the pyramid and more, a chunk cut short by the long gap.
    const std::vector<TReadingPoint> points = Fixture(20000, 7000);
    TRecordingSeries recording;
    TReadingSeries walked;
    for (const TReadingPoint& p : points) {
        recording.Append(p);
        walked.Append({p.fTime, Rounded(p.fX), Rounded(p.fY), Rounded(p.fTemp1), Rounded(p.fTemp2)});
    }
    ASSERT_EQ(recording.Size(), points.size());
    EXPECT_EQ(recording.At(7000).fTime, points[7000].fTime);
    EXPECT_EQ(recording.TimeRange().fTill, points.back().fTime);

    const double first = points.front().fTime, gap = points[7000].fTime, last = points.back().fTime;
    struct TCase {
        TTimeSpan fSpan;
        int fColumns;
    };
    const TCase cases[] = {
        {kAll, 1},                                // everything in one column
        {{first, last}, 1000},                    // the whole, across the gap
        {{first + 1234e3, first + 5678e3}, 333},  // a piece, odd edges
        {{gap - 10e3, gap + 4000e3}, 777},        // just before the gap and after it
        {{first + 100e3, first + 160e3}, 1000},   // a minute: more columns than readings
        {{last - 30e3, last + 1e6}, 50},          // the end, past the newest
        {{first - 1e6, first - 1}, 10},           // before the oldest: nothing
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fSpan.fFrom - first << " .. " << c.fSpan.fTill - first);
        const TSpanSummary got = recording.Summarize(c.fSpan, c.fColumns);
        const TSpanSummary expected = walked.Summarize(c.fSpan, c.fColumns);
        for (int ch = 0; ch < rcCount; ++ch) {
            SCOPED_TRACE(ch);
            ASSERT_EQ(got.fReduced[ch].size(), expected.fReduced[ch].size());
            for (std::size_t i = 0; i < got.fReduced[ch].size(); ++i) {
                EXPECT_EQ(got.fReduced[ch][i].fTime, expected.fReduced[ch][i].fTime) << i;
                EXPECT_EQ(got.fReduced[ch][i].fValue, expected.fReduced[ch][i].fValue) << i;
            }
            const TAxisStatistics& s = got.fStatistics[ch];
            const TAxisStatistics& e = expected.fStatistics[ch];
            EXPECT_EQ(s.fCount, e.fCount);
            EXPECT_EQ(s.fMin, e.fMin);
            EXPECT_EQ(s.fMax, e.fMax);
            // The same values summed in another order (Chan's merges, not
            // one walk): double's rounding only.
            EXPECT_NEAR(s.fMean, e.fMean, 1e-12 * std::abs(e.fMean));
            EXPECT_NEAR(s.fDeviation, e.fDeviation, 1e-9 * e.fDeviation + 1e-15);
            const TAxisStatistics one = recording.Statistics(c.fSpan, TReadingChannel(ch));
            EXPECT_EQ(one.fCount, e.fCount);
            EXPECT_NEAR(one.fMean, e.fMean, 1e-12 * std::abs(e.fMean));
            EXPECT_EQ(recording.ReduceMinMax(c.fSpan, c.fColumns, TReadingChannel(ch)).size(),
                      expected.fReduced[ch].size());
        }
    }
}

TEST(RecordingSeries, StatisticsStayWithinFloatRoundingOfTheFileValues) {
    const std::vector<TReadingPoint> points = Fixture(50000, 50000);
    TRecordingSeries recording;
    TStatisticsSum exact;
    for (const TReadingPoint& p : points) {
        recording.Append(p);
        exact.Add(p.fX);
    }
    const TAxisStatistics s = recording.Statistics(kAll, rcX);
    const TAxisStatistics e = exact.Result();
    // Each reading is rounded by at most half a unit in float's last place:
    // 2^-24 of its size (12.3 degrees: below 1e-6 degree). The mean moves
    // by no more, the deviation (0.0075) by no more than twice that.
    const double ulp = 12.4 * std::ldexp(1.0, -24);
    EXPECT_EQ(s.fCount, e.fCount);
    EXPECT_NEAR(s.fMean, e.fMean, ulp);
    EXPECT_NEAR(s.fDeviation, e.fDeviation, 2 * ulp);
    EXPECT_NEAR(s.fMin, e.fMin, ulp);
    EXPECT_NEAR(s.fMax, e.fMax, ulp);
    EXPECT_NE(s.fDeviation, 0.0);
}

TEST(RecordingSeries, NewestAnglesKeepTheOneReadBeforeAFailure) {
    TRecordingSeries recording;
    EXPECT_TRUE(std::isnan(recording.NewestAngles().first));
    recording.Append({kStart, 1.5, 2.5, 20, 21});
    recording.Append({kStart + 1000, 1.25, kNaN, 20, 21});
    EXPECT_EQ(recording.NewestAngles(), std::make_pair(1.25, 2.5));
}

TRecordRow Row(double aSecond, std::uint8_t aAddress, std::string_view aDriver, double aX, double aY, bool aArcSeconds,
               std::string_view aResult = "ОК.") {
    TRecordRow row;
    row.fTime = TRecordTime(std::chrono::milliseconds(std::int64_t(kStart + aSecond * 1000)));
    row.fAddress = aAddress;
    row.fDriver = aDriver;
    row.fX = aX;
    row.fY = aY;
    row.fArcSeconds = aArcSeconds;
    row.fTemp1 = 20.0;
    row.fTemp2 = 21.0;
    row.fResult = aResult;
    return row;
}

TEST(RecordingStore, KeepsEachSensorInDegreesWithGaps) {
    TRecordingStore store;
    store.Add(Row(0, 1, "РТ40", 0.5, -0.25, false));
    store.Add(Row(0, 2, "ЗЛТ", 1800.0, 3600.0, true));  // seconds of arc
    store.Add(Row(0, 1, "ЗЛТ", 0.125, 0.0, false));     // another driver at the same address
    store.Add(Row(1, 1, "РТ40", 0.75, kNaN, false, "Нет ответа от устройства."));
    store.Add(Row(2, 2, "ЗЛТ", kNaN, kNaN, true, "Нет ответа от устройства."));

    using TKey = TSensorKey;
    EXPECT_EQ(store.Keys(), (std::vector<TKey>{{"РТ40", 1}, {"ЗЛТ", 2}, {"ЗЛТ", 1}}));
    EXPECT_EQ(store.Readings(), 5u);
    EXPECT_EQ(store.Find({"РТ40", 2}), nullptr);
    EXPECT_EQ(store.TimeRange().fFrom, kStart);
    EXPECT_EQ(store.TimeRange().fTill, kStart + 2000);

    const TRecordingSeries* zlt = store.Find({"ЗЛТ", 2});
    ASSERT_NE(zlt, nullptr);
    ASSERT_EQ(zlt->Size(), 2u);
    EXPECT_EQ(zlt->At(0).fX, 0.5);
    EXPECT_EQ(zlt->At(0).fY, 1.0);
    // A failed reading is a gap, nothing drawn or counted for it.
    EXPECT_TRUE(std::isnan(zlt->At(1).fX));
    EXPECT_EQ(zlt->Statistics(kAll, rcX).fCount, 1u);
    EXPECT_EQ(zlt->ReduceMinMax(kAll, 100, rcX).size(), 1u);

    const TRecordingSeries* rt = store.Find({"РТ40", 1});
    ASSERT_NE(rt, nullptr);
    const TAxisStatistics x = rt->Statistics(kAll, rcX);
    EXPECT_EQ(x.fCount, 2u);
    EXPECT_EQ(x.fMean, 0.625);
    EXPECT_EQ(rt->Statistics(kAll, rcY).fCount, 1u);
    EXPECT_EQ(store.Find({"ЗЛТ", 1})->At(0).fX, 0.125);
}

TEST(RecordingStore, ACancelledLoadKeepsWhatItRead) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tarvel_recording_store_" + std::to_string(::getpid()) + ".csv");
    {
        std::ofstream file(path, std::ios::binary);
        file << RecordingHeader() << "\n";
        // Some 6 MB: several of the reader's blocks.
        for (int i = 0; i < 100000; ++i)
            file << "2026-12-16T05:" << (10 + i / 3600 % 50) << ":" << (10 + i / 60 % 50) << "." << (100 + i % 60)
                 << "+03:00," << (1 + i % 2) << ",Инклинометр цифровой ВЕКТ РТ40,0.5,-1.25,deg,20.5,21.5,ОК.\n";
        file << "a line that is no row\n";
    }
    std::atomic<bool> cancel{false};
    {
        TRecordingStore store;
        std::uint64_t lastBytes = 0;
        const TRecordReadResult whole =
            LoadRecording(path.string(), store, cancel, [&](std::uint64_t aBytes) { lastBytes = aBytes; });
        EXPECT_EQ(whole.fFailure, rrfNone);
        EXPECT_FALSE(whole.fStopped);
        EXPECT_EQ(whole.fRows, 100000u);
        EXPECT_EQ(whole.fSkipped, 1u);
        EXPECT_EQ(store.Readings(), 100000u);
        EXPECT_EQ(lastBytes, std::filesystem::file_size(path));
    }
    TRecordingStore store;
    int blocks = 0;
    const TRecordReadResult cut = LoadRecording(path.string(), store, cancel, [&](std::uint64_t) {
        if (++blocks == 2) cancel = true;  // once the first block's rows are in
    });
    std::filesystem::remove(path);
    EXPECT_TRUE(cut.fStopped);
    EXPECT_GT(store.Readings(), 1000u);
    EXPECT_LT(store.Readings(), 100000u);
    // The row that met the cancel is not taken.
    EXPECT_EQ(store.Readings() + 1, cut.fRows);
    const TRecordingSeries* second = store.Find({"Инклинометр цифровой ВЕКТ РТ40", 2});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->At(0).fY, -1.25);
}

}  // namespace
