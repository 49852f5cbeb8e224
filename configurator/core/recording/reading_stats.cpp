#include "reading_stats.h"

#include <cmath>

TAxisStatistics TStatisticsSum::Result() const {
    TAxisStatistics result = fResult;
    if (result.fCount == 0) return result;
    result.fMean = fOrigin + fMean;
    result.fDeviation = result.fCount > 1 ? std::sqrt(fSquares / double(result.fCount - 1)) : 0.0;
    return result;
}
