// The statistics of one quantity over a run of readings: count, mean, sample
// standard deviation, extremes. One place for them, so that the chart and
// tarvel-cli's stats cannot differ. Plain C++, no Qt.
#pragma once

#include <cstddef>

struct TAxisStatistics {
    std::size_t fCount = 0;
    double fMean = 0.0;
    double fDeviation = 0.0;  // sample standard deviation (n - 1); 0 for one reading
    double fMin = 0.0;
    double fMax = 0.0;
    double PeakToPeak() const { return fMax - fMin; }
};

// Welford's running mean and sum of squared differences, taken of the
// readings less the first one: no loss with readings far from zero, nor
// with one reading far from the others. A NaN (a value not read) is left out.
class TStatisticsSum {
public:
    void Add(double aReading) {
        if (aReading != aReading) return;  // NaN
        ++fResult.fCount;
        if (fResult.fCount == 1) {
            fResult.fMin = fResult.fMax = fOrigin = aReading;
        } else {
            if (aReading < fResult.fMin) fResult.fMin = aReading;
            if (aReading > fResult.fMax) fResult.fMax = aReading;
        }
        const double value = aReading - fOrigin;
        const double delta = value - fMean;
        fMean += delta / double(fResult.fCount);
        fSquares += delta * (value - fMean);
    }
    TAxisStatistics Result() const;

private:
    TAxisStatistics fResult;
    double fOrigin = 0.0, fMean = 0.0, fSquares = 0.0;
};
