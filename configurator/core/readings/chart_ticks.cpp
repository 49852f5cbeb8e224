#include "chart_ticks.h"

#include <cmath>

namespace {

// The first multiple of aStep, shifted by aShift, not below aLow.
double FirstTick(double aLow, double aStep, double aShift) {
    double tick = std::ceil((aLow + aShift) / aStep) * aStep - aShift;
    // A low end a rounding error above a multiple keeps that multiple.
    if (tick - aStep >= aLow - aStep * 1e-9) tick -= aStep;
    return tick;
}

bool Usable(double aLow, double aHigh, int aMaxTicks) {
    return std::isfinite(aLow) && std::isfinite(aHigh) && aHigh > aLow && aMaxTicks >= 1;
}

}  // namespace

TTickSpacing NiceValueTicks(double aLow, double aHigh, int aMaxTicks) {
    if (!Usable(aLow, aHigh, aMaxTicks)) return {};
    const double rough = (aHigh - aLow) / aMaxTicks;
    double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = magnitude;
    for (;;) {
        for (const double factor : {1.0, 2.0, 5.0}) {
            step = factor * magnitude;
            // Within a hair of the rough step counts as reaching it.
            if (step >= rough * (1 - 1e-9)) return {FirstTick(aLow, step, 0.0), step};
        }
        magnitude *= 10;
    }
}

TTickSpacing NiceTimeTicks(double aFrom, double aTill, int aMaxTicks, double aUtcOffsetMs) {
    if (!Usable(aFrom, aTill, aMaxTicks)) return {};
    constexpr double s = 1000.0, min = 60 * s, h = 60 * min, day = 24 * h;
    static const double kSteps[] = {1 * s,    2 * s,    5 * s,    10 * s, 15 * s, 30 * s, 1 * min, 2 * min, 5 * min,
                                    10 * min, 15 * min, 30 * min, 1 * h,  2 * h,  3 * h,  6 * h,   12 * h};
    const double rough = (aTill - aFrom) / aMaxTicks;
    double step = 0;
    for (const double candidate : kSteps)
        if (candidate >= rough) {
            step = candidate;
            break;
        }
    if (step == 0) step = std::ceil(rough / day) * day;
    return {FirstTick(aFrom, step, aUtcOffsetMs), step};
}

std::vector<double> TickValues(const TTickSpacing& aSpacing, double aLow, double aHigh) {
    std::vector<double> ticks;
    if (!(aSpacing.fStep > 0) || !(aHigh >= aLow)) return ticks;
    const double slack = aSpacing.fStep * 1e-9;
    for (long i = 0;; ++i) {
        const double tick = aSpacing.fAnchor + double(i) * aSpacing.fStep;
        if (tick > aHigh + slack) break;
        if (tick >= aLow - slack) ticks.push_back(tick);
    }
    return ticks;
}
