// The chart's ticks: round steps on the value axes, whole seconds, minutes
// or hours of local time on the time axis.
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "chart_ticks.h"

namespace {

constexpr double kS = 1000.0, kMin = 60 * kS, kH = 60 * kMin;

TEST(ChartTicksTest, ValueStepsAreOneTwoOrFiveTimesAPowerOfTen) {
    struct TCase {
        double fLow, fHigh;
        int fMaxTicks;
        double fStep, fAnchor;
    };
    const TCase cases[] = {
        {-0.15, 1.01, 8, 0.2, 0.0},  // 0,43 ticks before: now 0; 0,2 …
        {0.0, 1.0, 10, 0.1, 0.0},    // exactly ten steps
        {0.0, 1.0, 9, 0.2, 0.0},
        {0.3, 0.7, 8, 0.05, 0.3},    // a low end on a tick keeps it
        {-3.7, -1.2, 5, 0.5, -3.5},  // all negative
        {-1250.0, 4800.0, 8, 1000.0, -1000.0},
        {20.03, 20.04, 8, 0.002, 20.03},  // a narrow span far from zero
        {1e-7, 9e-7, 8, 1e-7, 1e-7},
    };
    for (const TCase& c : cases) {
        const TTickSpacing ticks = NiceValueTicks(c.fLow, c.fHigh, c.fMaxTicks);
        EXPECT_NEAR(ticks.fStep, c.fStep, c.fStep * 1e-9) << c.fLow << ".." << c.fHigh;
        EXPECT_NEAR(ticks.fAnchor, c.fAnchor, c.fStep * 1e-6) << c.fLow << ".." << c.fHigh;
        const std::vector<double> values = TickValues(ticks, c.fLow, c.fHigh);
        EXPECT_LE(int(values.size()), c.fMaxTicks + 1);
        EXPECT_GE(values.size(), 2u);
        for (double v : values) {
            const double steps = v / c.fStep;
            EXPECT_NEAR(steps, std::round(steps), 1e-6) << v << " is a multiple of " << c.fStep;
        }
    }
}

TEST(ChartTicksTest, AnEmptyOrBrokenRangeHasNoTicks) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [low, high] : {std::pair{1.0, 1.0}, {2.0, 1.0}, {nan, 1.0}, {0.0, INFINITY}}) {
        EXPECT_EQ(NiceValueTicks(low, high, 8).fStep, 0.0) << low << ".." << high;
        EXPECT_EQ(NiceTimeTicks(low, high, 7, 0).fStep, 0.0) << low << ".." << high;
        EXPECT_TRUE(TickValues(NiceValueTicks(low, high, 8), low, high).empty());
    }
    EXPECT_EQ(NiceValueTicks(0.0, 1.0, 0).fStep, 0.0);
}

TEST(ChartTicksTest, TimeStepsAreWholeSecondsMinutesOrHoursOfLocalTime) {
    // 2027-01-15 00:00:00 UTC, a whole day.
    const double midnight = 1799971200000.0;
    struct TCase {
        double fFrom, fTill, fOffset;
        double fStep, fAnchor;
    };
    const TCase cases[] = {
        // The one-minute span, not on a tick: 10 s steps from the next whole ten.
        {midnight + 21 * kH + 3 * kMin + 34.2 * kS, midnight + 21 * kH + 4 * kMin + 34.2 * kS, 0, 10 * kS,
         midnight + 21 * kH + 3 * kMin + 40 * kS},
        {midnight, midnight + 7 * kS, 0, 1 * kS, midnight},  // a step of a second
        {midnight, midnight + 20 * kS, 0, 5 * kS, midnight},
        {midnight, midnight + 100 * kS, 0, 15 * kS, midnight},
        {midnight + 7 * kMin, midnight + 17 * kMin, 0, 2 * kMin, midnight + 8 * kMin},
        {midnight + 20 * kMin, midnight + 80 * kMin, 0, 10 * kMin, midnight + 20 * kMin},
        {midnight + 5 * kMin, midnight + 65 * kMin, 0, 10 * kMin, midnight + 10 * kMin},
        {midnight + 1, midnight + 3 * kH + 1, 0, 30 * kMin, midnight + 30 * kMin},
        {midnight, midnight + 6 * kH, 0, 1 * kH, midnight},
        {midnight + 30 * kMin, midnight + 12 * kH, 0, 2 * kH, midnight + 2 * kH},
        {midnight, midnight + 20 * kH, 0, 3 * kH, midnight},
        {midnight - 1 * kH, midnight + 23 * kH, 0, 6 * kH, midnight},  // a day span
        {midnight, midnight + 3 * 24 * kH, 0, 12 * kH, midnight},
        {midnight, midnight + 14 * 24 * kH, 0, 48 * kH, midnight + 24 * kH},  // whole days
        // Across midnight: the ticks go on through it.
        {midnight - 13 * kMin, midnight + 17 * kMin, 0, 5 * kMin, midnight - 10 * kMin},
        // Local time three hours ahead of UTC: hours on local hours, 6 h on
        // local midnight and 06:00.
        {midnight + 10 * kMin, midnight + 5 * kH, 3 * kH, 1 * kH, midnight + 1 * kH},
        {midnight, midnight + 24 * kH, 3 * kH, 6 * kH, midnight + 3 * kH},
        // Five and a half hours behind UTC: whole local hours are UTC half hours.
        {midnight, midnight + 5 * kH, -5.5 * kH, 1 * kH, midnight + 30 * kMin},
    };
    for (const TCase& c : cases) {
        const TTickSpacing ticks = NiceTimeTicks(c.fFrom, c.fTill, 7, c.fOffset);
        EXPECT_EQ(ticks.fStep, c.fStep) << (c.fFrom - midnight) / kMin << " min, span " << (c.fTill - c.fFrom) / kMin
                                        << " min";
        EXPECT_EQ(ticks.fAnchor, c.fAnchor) << (c.fFrom - midnight) / kMin << " min";
        const std::vector<double> values = TickValues(ticks, c.fFrom, c.fTill);
        EXPECT_LE(values.size(), 8u);
        ASSERT_FALSE(values.empty());
        EXPECT_GE(values.front(), c.fFrom);
        EXPECT_LE(values.back(), c.fTill);
    }
}

}  // namespace
