#include "reading_series.h"

#include <algorithm>
#include <cmath>

#include "column_reduction.h"

double ChannelValue(const TReadingPoint& aPoint, TReadingChannel aChannel) {
    switch (aChannel) {
    case rcX: return aPoint.fX;
    case rcY: return aPoint.fY;
    case rcTemp1: return aPoint.fTemp1;
    case rcTemp2: return aPoint.fTemp2;
    default: return std::numeric_limits<double>::quiet_NaN();
    }
}

double ShownValue(double aValue, double aZero, double aScale) { return (aValue - aZero) * aScale; }

TAxisStatistics ShownStatistics(const TAxisStatistics& aStatistics, double aZero, double aScale) {
    TAxisStatistics shown = aStatistics;
    if (shown.fCount == 0) return shown;
    shown.fMean = ShownValue(aStatistics.fMean, aZero, aScale);
    shown.fDeviation = aStatistics.fDeviation * std::abs(aScale);
    shown.fMin = ShownValue(aStatistics.fMin, aZero, aScale);
    shown.fMax = ShownValue(aStatistics.fMax, aZero, aScale);
    if (shown.fMin > shown.fMax) std::swap(shown.fMin, shown.fMax);
    return shown;
}

void TReadingSeries::Append(TReadingPoint aPoint) {
    if (fSize > 0 && aPoint.fTime < Back().fTime) aPoint.fTime = Back().fTime;
    const std::size_t at = fFirst + fSize;
    if (at / kChunkSize == fChunks.size()) fChunks.push_back(std::make_unique<TChunk>());
    (*fChunks[at / kChunkSize])[at % kChunkSize] = aPoint;
    ++fSize;
    // Drops the oldest chunk once all of it is older than the kept age.
    if (fKeepMs > 0.0 && fChunks.size() > 2) {
        const TChunk& first = *fChunks.front();
        if (first[kChunkSize - 1].fTime < aPoint.fTime - fKeepMs) {
            fSize -= kChunkSize - fFirst;
            fFirst = 0;
            fChunks.pop_front();
        }
    }
}

TTimeSpan TReadingSeries::TimeRange() const {
    return Empty() ? TTimeSpan{} : TTimeSpan{(*this)[0].fTime, Back().fTime};
}

std::pair<double, double> TReadingSeries::NewestAngles() const {
    double x = std::numeric_limits<double>::quiet_NaN(), y = x;
    for (std::size_t i = fSize; i-- > 0 && (std::isnan(x) || std::isnan(y));) {
        if (std::isnan(x)) x = (*this)[i].fX;
        if (std::isnan(y)) y = (*this)[i].fY;
    }
    return {x, y};
}

TIndexRange TReadingSeries::Select(const TTimeSpan& aSpan) const {
    return SelectByTime(
        fSize, [this](std::size_t aIndex) { return (*this)[aIndex].fTime; }, aSpan);
}

std::vector<TSamplePoint> TReadingSeries::ReduceMinMax(const TTimeSpan& aSpan, int aColumns,
                                                       TReadingChannel aChannel) const {
    const TIndexRange range = Select(aSpan);
    if (range.Size() == 0 || aColumns <= 0 || aChannel < 0 || aChannel >= rcCount) return {};
    TReducedChannels reduced = ReduceToColumns(
        TPixelColumns(aSpan, aColumns), range, [this](std::size_t aIndex) { return (*this)[aIndex].fTime; },
        [&](std::size_t aBegin, std::size_t aEnd, TChannelExtremes& aInto) {
            for (std::size_t i = aBegin; i < aEnd; ++i) aInto[aChannel].Add(ChannelValue((*this)[i], aChannel), i);
        });
    return std::move(reduced[aChannel]);
}

TAxisStatistics TReadingSeries::Statistics(const TTimeSpan& aSpan, TReadingChannel aChannel) const {
    const TIndexRange range = Select(aSpan);
    TStatisticsSum sum;
    for (std::size_t i = range.fBegin; i < range.fEnd; ++i) sum.Add(ChannelValue((*this)[i], aChannel));
    return sum.Result();
}

TSpanSummary TReadingSeries::Summarize(const TTimeSpan& aSpan, int aColumns) const {
    TSpanSummary summary;
    const TIndexRange range = Select(aSpan);
    if (range.Size() == 0) return summary;
    // One walk over the span's readings, run by run in time order, gives
    // both the columns' extremes and the statistics.
    std::array<TStatisticsSum, rcCount> sums;
    summary.fReduced = ReduceToColumns(
        TPixelColumns(aSpan, aColumns), range, [this](std::size_t aIndex) { return (*this)[aIndex].fTime; },
        [&](std::size_t aBegin, std::size_t aEnd, TChannelExtremes& aInto) {
            // Chunk by chunk: the readings of a chunk lie side by side.
            std::size_t i = aBegin;
            while (i < aEnd) {
                const std::size_t at = fFirst + i;
                const TChunk& chunk = *fChunks[at / kChunkSize];
                const std::size_t from = at % kChunkSize;
                const std::size_t till = std::min(kChunkSize, from + (aEnd - i));
                for (std::size_t k = from; k < till; ++k) {
                    const TReadingPoint& p = chunk[k];
                    const double values[rcCount] = {p.fX, p.fY, p.fTemp1, p.fTemp2};
                    for (int c = 0; c < rcCount; ++c) {
                        aInto[c].Add(values[c], i + (k - from));
                        sums[c].Add(values[c]);
                    }
                }
                i += till - from;
            }
        });
    for (int c = 0; c < rcCount; ++c) summary.fStatistics[c] = sums[c].Result();
    return summary;
}
