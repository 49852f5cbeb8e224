// Where the chart's axes put their ticks: on round values, so that a label
// reads 0,5 or 21:05:00 rather than 0,43 or 21:04:34. No Qt.
#pragma once

#include <vector>

// A tick every fStep from fAnchor (the first tick in the range); fStep 0:
// no ticks.
struct TTickSpacing {
    double fAnchor = 0.0;
    double fStep = 0.0;
};

// A value axis over [aLow, aHigh] with at most aMaxTicks ticks: a step of
// 1, 2 or 5 x 10^n, the first tick the smallest multiple of it not below
// aLow. An empty or reversed range gets no ticks.
TTickSpacing NiceValueTicks(double aLow, double aHigh, int aMaxTicks);

// A time axis over [aFrom, aTill] (ms since the epoch) with at most
// aMaxTicks ticks: a step of 1, 2, 5, 10, 15 or 30 s, 1, 2, 5, 10, 15 or
// 30 min, 1, 2, 3, 6 or 12 h, or whole days; the ticks on whole steps of
// local time, aUtcOffsetMs being the local time's offset from UTC (ahead:
// positive), so that an hour step falls on whole local hours and a day step
// on local midnight.
TTickSpacing NiceTimeTicks(double aFrom, double aTill, int aMaxTicks, double aUtcOffsetMs);

// The ticks of aSpacing within [aLow, aHigh].
std::vector<double> TickValues(const TTickSpacing& aSpacing, double aLow, double aHigh);
