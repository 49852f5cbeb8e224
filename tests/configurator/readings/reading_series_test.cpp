// The chart's store: statistics against values computed another way, the
// reduced series against a brute force, span selection, the relative view
// and the chunks that an append never moves.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "reading_series.h"

namespace {

// Builds small or seeded random series and asks them for statistics, index ranges and reduced
// points, then checks the answers against plain loops over the same values. Failed readings go in
// as NaN: they keep their place and time but must not count. Picked or stored values are compared
// exactly, while most computed ones get a tolerance scaled to the rounding they can suffer. Each
// test makes its own series, so the tests share only constants and helpers and can run in any
// order.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reading i lies at i * aStep ms, so with the default step an index turns straight into a time:
// the third value is at 2000.
TReadingSeries SeriesOf(const std::vector<double>& aX, double aStep = 1000.0) {
    TReadingSeries series;
    for (std::size_t i = 0; i < aX.size(); ++i) series.Append({double(i) * aStep, aX[i], 0.0, 20.0});
    return series;
}

// The ends are finite on purpose: the width is then 2e300, while infinite ends would make it
// infinite and a position inside the span NaN.
const TTimeSpan kAll{-1e300, 1e300};

// Two-pass mean and sample deviation in long double, the NaN left out.
struct TExpected {
    std::size_t fCount;
    double fMean, fDeviation, fMin, fMax;
};
// The mean is subtracted before squaring, so a large offset cancels first. For 2, 4 and 9 the mean
// is 5, the squares sum to 9 + 1 + 16 = 26, and the deviation is the root of 26 / 2, about 3.606.
TExpected TwoPass(const std::vector<double>& aValues) {
    std::vector<long double> kept;
    for (double v : aValues)
        if (!std::isnan(v)) kept.push_back(v);
    TExpected e{kept.size(), 0, 0, 0, 0};
    // With nothing kept the mean would divide by zero and min_element would return end(), which
    // must not be dereferenced.
    if (kept.empty()) return e;
    long double sum = 0;
    for (long double v : kept) sum += v;
    const long double mean = sum / kept.size();
    long double squares = 0;
    for (long double v : kept) squares += (v - mean) * (v - mean);
    e.fMean = double(mean);
    // One value has no spread to estimate, and dividing by n - 1 would give 0 / 0.
    e.fDeviation = kept.size() > 1 ? double(std::sqrt(squares / (kept.size() - 1))) : 0.0;
    e.fMin = double(*std::min_element(kept.begin(), kept.end()));
    e.fMax = double(*std::max_element(kept.begin(), kept.end()));
    return e;
}

TEST(ReadingSeriesStatistics, MatchTwoPassValues) {
    struct TCase {
        const char* fName;
        std::vector<double> fValues;
    };
    // The variance here is about 4e-6, while neighbouring doubles near 1e18 lie 128 apart.
    // Statistics taken as the mean of squares less the squared mean would lose it entirely.
    std::vector<double> offset;
    for (int i = 0; i < 1000; ++i) offset.push_back(1e9 + (i % 7) * 1e-3);  // a large offset, tiny spread
    const TCase cases[] = {
        {"one reading", {12.5}},
        {"two readings", {1.0, 3.0}},
        {"failed readings left out", {kNaN, 2.0, kNaN, 4.0, 9.0, kNaN}},
        {"negative angles", {-0.5, -1.25, -0.75, 0.25}},
        {"large offset", offset},
    };
    for (const TCase& c : cases) {
        const TAxisStatistics s = SeriesOf(c.fValues).Statistics(kAll, rcX);
        const TExpected e = TwoPass(c.fValues);
        EXPECT_EQ(s.fCount, e.fCount) << c.fName;
        // Relative above one, absolute below it: at a mean of 1e9 this allows 1e-6, some eight
        // steps of a double.
        EXPECT_NEAR(s.fMean, e.fMean, 1e-15 * std::max(1.0, std::abs(e.fMean))) << c.fName;
        // For a single reading the expected deviation is 0 and so is the tolerance: the result
        // must be exactly zero.
        EXPECT_NEAR(s.fDeviation, e.fDeviation, 1e-9 * e.fDeviation) << c.fName;
        EXPECT_EQ(s.fMin, e.fMin) << c.fName;
        EXPECT_EQ(s.fMax, e.fMax) << c.fName;
        EXPECT_EQ(s.PeakToPeak(), e.fMax - e.fMin) << c.fName;
    }
}

TEST(ReadingSeriesStatistics, NothingReadInTheSpanCountsZero) {
    const TReadingSeries series = SeriesOf({kNaN, kNaN, 5.0});
    // Two readings lie in this span, both failed: the count is of values, not of readings.
    EXPECT_EQ(series.Statistics({0, 1000}, rcX).fCount, 0u);
    EXPECT_EQ(TReadingSeries().Statistics(kAll, rcX).fCount, 0u);
    // The end is inclusive, so the 5.0 at 2000 is counted.
    EXPECT_EQ(series.Statistics({0, 2000}, rcX).fCount, 1u);
}

TEST(ReadingSeriesSelect, TakesTheReadingsInsideBothEnds) {
    // Readings at 0, 1000, ..., 9000 ms; two share the time 5000 (the
    // second came late and was put at the newest time).
    TReadingSeries series = SeriesOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The expected indices are half open: 2000 to 4000 takes readings 2, 3 and 4, hence 2 and 5. A
    // span past the newest gives 10 and 10, and a reversed one an empty range at 0.
    struct TCase {
        TTimeSpan fSpan;
        std::size_t fBegin, fEnd;
    } const cases[] = {
        {{2000, 4000}, 2, 5},    {{1500, 4500}, 2, 5}, {{-500, 100}, 0, 1},  {{9000, 20000}, 9, 10},
        {{9500, 20000}, 10, 10}, {{-9000, -1}, 0, 0},  {{4000, 3000}, 0, 0}, {kAll, 0, 10},
    };
    for (const TCase& c : cases) {
        const TIndexRange r = series.Select(c.fSpan);
        EXPECT_EQ(r.fBegin, c.fBegin) << c.fSpan.fFrom << ".." << c.fSpan.fTill;
        EXPECT_EQ(r.fEnd, c.fEnd) << c.fSpan.fFrom << ".." << c.fSpan.fTill;
    }
    series.Append({3000, 10, 0, 0});  // older than the newest: kept at 9000
    EXPECT_EQ(series.Back().fTime, 9000);
    // A span of no width still finds both readings at that instant.
    EXPECT_EQ(series.Select({9000, 9000}).Size(), 2u);
}

TEST(ReadingSeriesReduce, KeepsEveryColumnsMinimumAndMaximum) {
    std::mt19937 random(20261216);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_real_distribution<double> gap(1.0, 2000.0);
    std::bernoulli_distribution failed(0.05);
    TReadingSeries series;
    double t = 0;
    for (int i = 0; i < 20000; ++i) {
        t += gap(random);
        // The drift adds up to 2 over the run, so distant columns differ in their extremes. Braced
        // values are evaluated left to right, which fixes the order of the random draws.
        series.Append({t, failed(random) ? kNaN : noise(random) + i * 1e-4, noise(random), 20.0});
    }
    for (int round = 0; round < 20; ++round) {
        std::uniform_real_distribution<double> at(0.0, t);
        double a = at(random), b = at(random);
        const TTimeSpan span{std::min(a, b), std::max(a, b)};
        const int columns = std::uniform_int_distribution<int>(1, 1500)(random);
        const std::vector<TSamplePoint> reduced = series.ReduceMinMax(span, columns, rcX);

        // Brute force: each column's extremes from every reading.
        std::vector<double> lo(columns, INFINITY), hi(columns, -INFINITY);
        // Truncates the position in the span to a column. With 10 columns over 0 to 1000, time 250
        // gives 2; time 1000 gives 10, which the clamp brings back to 9.
        const auto columnOf = [&](double aTime) {
            return std::clamp(int((aTime - span.fFrom) / (span.fTill - span.fFrom) * columns), 0, columns - 1);
        };
        std::size_t inSpan = 0;
        for (std::size_t i = 0; i < series.Size(); ++i) {
            const TReadingPoint& p = series[i];
            if (p.fTime < span.fFrom || p.fTime > span.fTill || std::isnan(p.fX)) continue;
            ++inSpan;
            lo[columnOf(p.fTime)] = std::min(lo[columnOf(p.fTime)], p.fX);
            hi[columnOf(p.fTime)] = std::max(hi[columnOf(p.fTime)], p.fX);
        }
        // Columns without readings stay infinite on both sides, so a point reported in an empty
        // column fails the comparison too.
        std::vector<double> gotLo(columns, INFINITY), gotHi(columns, -INFINITY);
        for (std::size_t i = 0; i < reduced.size(); ++i) {
            if (i > 0) {
                ASSERT_LE(reduced[i - 1].fTime, reduced[i].fTime) << "time order";
            }
            const int c = columnOf(reduced[i].fTime);
            gotLo[c] = std::min(gotLo[c], reduced[i].fValue);
            gotHi[c] = std::max(gotHi[c], reduced[i].fValue);
        }
        EXPECT_EQ(gotLo, lo) << "round " << round;
        EXPECT_EQ(gotHi, hi) << "round " << round;
        // The extremes alone would also match if every reading were returned; this bound proves
        // the reduction, at most two points a column and never more than the values read.
        EXPECT_LE(reduced.size(), std::min<std::size_t>(inSpan, 2 * std::size_t(columns)));
    }
}

TEST(ReadingSeriesSummary, OnePassGivesWhatEachQuantityGivesAlone) {
    // Every quantity with its own failures, over spans that start and end
    // inside chunks and cross their borders.
    std::mt19937 random(1216);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::bernoulli_distribution failed(0.03);
    TReadingSeries series;
    // The argument is drawn before the failure is decided, so each quantity fails independently of
    // the others.
    const auto value = [&](double aValue) { return failed(random) ? kNaN : aValue; };
    // Three full chunks and a partly filled fourth.
    for (int i = 0; i < 3 * int(TReadingSeries::kChunkSize) + 100; ++i)
        series.Append({i * 1000.0, value(noise(random)), value(noise(random) + 5), value(20 + noise(random)),
                       value(21 + noise(random))});
    const double end = series.Back().fTime;
    // The third span starts between two readings and ends 1 ms after the last but one, leaving out
    // the newest; the last span holds the newest alone.
    const TTimeSpan spans[] = {kAll, {0, end}, {1234.5, end - 999.0}, {4000e3, 4200e3}, {end, end}};
    for (const TTimeSpan& span : spans)
        for (int columns : {1, 333, 1200}) {
            const TSpanSummary summary = series.Summarize(span, columns);
            for (int c = 0; c < rcCount; ++c) {
                const auto channel = TReadingChannel(c);
                const std::vector<TSamplePoint> alone = series.ReduceMinMax(span, columns, channel);
                // Stops here on a mismatch, since the loop below indexes both lists by one size.
                ASSERT_EQ(summary.fReduced[c].size(), alone.size()) << c << " " << columns;
                for (std::size_t i = 0; i < alone.size(); ++i) {
                    EXPECT_EQ(summary.fReduced[c][i].fTime, alone[i].fTime);
                    EXPECT_EQ(summary.fReduced[c][i].fValue, alone[i].fValue);
                }
                const TAxisStatistics a = series.Statistics(span, channel), b = summary.fStatistics[c];
                EXPECT_EQ(b.fCount, a.fCount);
                // Exact, so both ways must add the same values in the same order. NaN would fail
                // as well, being unequal to itself, so a span with nothing read must not yield it.
                EXPECT_EQ(b.fMean, a.fMean);
                EXPECT_EQ(b.fDeviation, a.fDeviation);
                EXPECT_EQ(b.fMin, a.fMin);
                EXPECT_EQ(b.fMax, a.fMax);
            }
        }
    EXPECT_EQ(TReadingSeries().Summarize(kAll, 100).fStatistics[rcTemp2].fCount, 0u);
}

TEST(ReadingSeriesReduce, EmptyAndDegenerateSpans) {
    const TReadingSeries series = SeriesOf({1, 5, 3});
    EXPECT_TRUE(series.ReduceMinMax({10000, 20000}, 100, rcX).empty());
    EXPECT_TRUE(series.ReduceMinMax(kAll, 0, rcX).empty());
    // A span of one instant: its readings fall into one column.
    const auto one = series.ReduceMinMax({1000, 1000}, 10, rcX);
    // Offset over width would be 0 / 0 here. The reading is both minimum and maximum, yet must
    // come back once.
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].fValue, 5);
}

TEST(ReadingSeriesRelativeView, ShiftsByTheReferenceAndScalesToTheUnits) {
    const TReadingSeries series = SeriesOf({1.5, 1.75, 2.0, 1.25});
    const TAxisStatistics s = series.Statistics(kAll, rcX);
    struct TCase {
        double fZero, fScale;
    } const cases[] = {{0, 1}, {1.5, 1}, {0, 3600}, {1.5, 3600}, {-2.0, 3600}};
    for (const TCase& c : cases) {
        // Works from the statistics alone: the mean and extremes are shifted and scaled, the
        // deviation and peak to peak only scaled. With zero 1.5 and scale 3600 the mean 1.625
        // becomes 450 and the peak to peak 0.75 becomes 2700.
        const TAxisStatistics shown = ShownStatistics(s, c.fZero, c.fScale);
        // The same as the statistics of the readings shifted one by one.
        std::vector<double> shifted;
        for (double v : {1.5, 1.75, 2.0, 1.25}) shifted.push_back((v - c.fZero) * c.fScale);
        const TExpected e = TwoPass(shifted);
        EXPECT_EQ(shown.fCount, 4u);
        EXPECT_NEAR(shown.fMean, e.fMean, 1e-9);
        EXPECT_NEAR(shown.fDeviation, e.fDeviation, 1e-9);
        EXPECT_NEAR(shown.fMin, e.fMin, 1e-9);
        EXPECT_NEAR(shown.fMax, e.fMax, 1e-9);
        EXPECT_NEAR(shown.PeakToPeak(), e.fMax - e.fMin, 1e-9);
    }
    EXPECT_DOUBLE_EQ(ShownValue(1.5, 1.5, 3600), 0.0);
    EXPECT_NEAR(ShownValue(1.0 + 1.0 / 3600, 1.0, 3600), 1.0, 1e-9);
    // Shifting the zero mean of an empty result would give (0 - 5) * 3600 = -18000, a value nobody
    // read.
    EXPECT_EQ(ShownStatistics(TAxisStatistics{}, 5, 3600).fMean, 0.0) << "nothing read stays empty";
}

TEST(ReadingSeriesStore, AppendNeverMovesWhatIsStored) {
    TReadingSeries series;
    const std::size_t n = 3 * TReadingSeries::kChunkSize + 5;
    std::vector<const TReadingPoint*> addresses;
    for (std::size_t i = 0; i < n; ++i) {
        series.Append({double(i), double(i), 0, 0});
        // Taken right after the append and compared only once all are in, so a later append that
        // moved earlier readings would show.
        addresses.push_back(&series[i]);
        // A new chunk only when the last one is full.
        ASSERT_EQ(series.ChunkCount(), i / TReadingSeries::kChunkSize + 1);
    }
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(&series[i], addresses[i]) << i;
        ASSERT_EQ(series[i].fX, double(i));
    }
}

TEST(ReadingSeriesStore, DropsWholeChunksOlderThanTheKeptAge) {
    // One reading a second, a day kept: three days leave a day and at most
    // two chunks more.
    TReadingSeries series(24 * 3600 * 1000.0);
    const std::size_t day = 24 * 3600;
    for (std::size_t i = 0; i < 3 * day; ++i) series.Append({double(i) * 1000.0, double(i), 0, 0});
    EXPECT_GE(series.Size(), day);
    // Whole chunks go at a time, so readings past the age stay while their chunk is still kept.
    EXPECT_LE(series.Size(), day + 2 * TReadingSeries::kChunkSize);
    EXPECT_EQ(series.Back().fX, double(3 * day - 1));
    // Each fX is the reading's number since the start, while index 0 is the oldest still kept. The
    // equality shows that only the oldest went and nothing is missing after them.
    EXPECT_EQ(series[0].fX, double(3 * day - series.Size()));
    const TIndexRange last = series.Select({double(3 * day - 10) * 1000.0, 1e300});
    EXPECT_EQ(last.Size(), 10u);
    EXPECT_EQ(series[last.fBegin].fX, double(3 * day - 10));
}

}  // namespace
