#include "reading_series.h"

#include <algorithm>
#include <cmath>

double ChannelValue(const TReadingPoint& aPoint, TReadingChannel aChannel)
{
    switch (aChannel) {
    case rcX: return aPoint.fX;
    case rcY: return aPoint.fY;
    case rcTemp1: return aPoint.fTemp1;
    case rcTemp2: return aPoint.fTemp2;
    default: return std::numeric_limits<double>::quiet_NaN();
    }
}

double ShownValue(double aValue, double aZero, double aScale)
{
    return (aValue - aZero) * aScale;
}

TAxisStatistics ShownStatistics(const TAxisStatistics& aStatistics, double aZero, double aScale)
{
    TAxisStatistics shown = aStatistics;
    if (shown.fCount == 0)
        return shown;
    shown.fMean = ShownValue(aStatistics.fMean, aZero, aScale);
    shown.fDeviation = aStatistics.fDeviation * std::abs(aScale);
    shown.fMin = ShownValue(aStatistics.fMin, aZero, aScale);
    shown.fMax = ShownValue(aStatistics.fMax, aZero, aScale);
    if (shown.fMin > shown.fMax)
        std::swap(shown.fMin, shown.fMax);
    return shown;
}

void TReadingSeries::Append(TReadingPoint aPoint)
{
    if (fSize > 0 && aPoint.fTime < Back().fTime)
        aPoint.fTime = Back().fTime;
    const std::size_t at = fFirst + fSize;
    if (at / kChunkSize == fChunks.size())
        fChunks.push_back(std::make_unique<TChunk>());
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

TTimeSpan TReadingSeries::TimeRange() const
{
    return Empty() ? TTimeSpan{} : TTimeSpan{(*this)[0].fTime, Back().fTime};
}

std::pair<double, double> TReadingSeries::NewestAngles() const
{
    double x = std::numeric_limits<double>::quiet_NaN(), y = x;
    for (std::size_t i = fSize; i-- > 0 && (std::isnan(x) || std::isnan(y));) {
        if (std::isnan(x))
            x = (*this)[i].fX;
        if (std::isnan(y))
            y = (*this)[i].fY;
    }
    return {x, y};
}

TIndexRange TReadingSeries::Select(const TTimeSpan& aSpan) const
{
    return SelectByTime(
        fSize, [this](std::size_t aIndex) { return (*this)[aIndex].fTime; }, aSpan);
}

namespace {

// The minimum and the maximum of each pixel column, fed the readings of a
// span in time order.
class TColumnReducer {
public:
    TColumnReducer(const TTimeSpan& aSpan, int aColumns, std::size_t aReadings)
        : fFrom(aSpan.fFrom), fColumns(aColumns),
          fPerMs(aSpan.fTill > aSpan.fFrom ? aColumns / (aSpan.fTill - aSpan.fFrom) : 0.0)
    {
        fOut.reserve(std::min<std::size_t>(aReadings, std::size_t(aColumns) * 2));
    }
    // The pixel column of a reading at aTime.
    int ColumnOf(double aTime) const { return std::clamp(int((aTime - fFrom) * fPerMs), 0, fColumns - 1); }
    // aIndex: the reading's place in the store, which grows along the span;
    // aColumn: ColumnOf(aTime).
    void Add(std::size_t aIndex, int aColumn, double aTime, double aValue)
    {
        if (std::isnan(aValue))
            return;
        if (aColumn != fColumn || !fAny) {
            Flush();
            fColumn = aColumn;
            fMin = fMax = {aIndex, {aTime, aValue}};
            fAny = true;
        } else if (aValue < fMin.fPoint.fValue) {
            fMin = {aIndex, {aTime, aValue}};
        } else if (aValue > fMax.fPoint.fValue) {
            fMax = {aIndex, {aTime, aValue}};
        }
    }
    // The points in the store's order; a reading that is both the minimum
    // and the maximum of its column appears once.
    std::vector<TSamplePoint> Take()
    {
        Flush();
        return std::move(fOut);
    }

private:
    void Flush()
    {
        if (!fAny)
            return;
        const bool minFirst = fMin.fIndex <= fMax.fIndex;
        const TExtreme& first = minFirst ? fMin : fMax;
        const TExtreme& last = minFirst ? fMax : fMin;
        fOut.push_back(first.fPoint);
        if (last.fIndex != first.fIndex)
            fOut.push_back(last.fPoint);
        fAny = false;
    }

    double fFrom;
    int fColumns;
    double fPerMs;
    int fColumn = -1;
    bool fAny = false;
    struct TExtreme {
        std::size_t fIndex = 0;
        TSamplePoint fPoint;
    };
    TExtreme fMin, fMax;
    std::vector<TSamplePoint> fOut;
};

}  // namespace

std::vector<TSamplePoint> TReadingSeries::ReduceMinMax(const TTimeSpan& aSpan, int aColumns,
                                                       TReadingChannel aChannel) const
{
    const TIndexRange range = Select(aSpan);
    if (range.Size() == 0 || aColumns <= 0)
        return {};
    TColumnReducer reducer(aSpan, aColumns, range.Size());
    for (std::size_t i = range.fBegin; i < range.fEnd; ++i) {
        const TReadingPoint& point = (*this)[i];
        reducer.Add(i, reducer.ColumnOf(point.fTime), point.fTime, ChannelValue(point, aChannel));
    }
    return reducer.Take();
}

TAxisStatistics TReadingSeries::Statistics(const TTimeSpan& aSpan, TReadingChannel aChannel) const
{
    const TIndexRange range = Select(aSpan);
    TStatisticsSum sum;
    for (std::size_t i = range.fBegin; i < range.fEnd; ++i)
        sum.Add(ChannelValue((*this)[i], aChannel));
    return sum.Result();
}

TSpanSummary TReadingSeries::Summarize(const TTimeSpan& aSpan, int aColumns) const
{
    TSpanSummary summary;
    const TIndexRange range = Select(aSpan);
    if (range.Size() == 0)
        return summary;
    const int columns = std::max(aColumns, 1);
    std::array<TColumnReducer, rcCount> reducers{
        TColumnReducer(aSpan, columns, range.Size()), TColumnReducer(aSpan, columns, range.Size()),
        TColumnReducer(aSpan, columns, range.Size()), TColumnReducer(aSpan, columns, range.Size())};
    std::array<TStatisticsSum, rcCount> sums;
    // Chunk by chunk: the readings of a chunk lie side by side.
    std::size_t i = range.fBegin;
    while (i < range.fEnd) {
        const std::size_t at = fFirst + i;
        const TChunk& chunk = *fChunks[at / kChunkSize];
        const std::size_t from = at % kChunkSize;
        const std::size_t till = std::min(kChunkSize, from + (range.fEnd - i));
        for (std::size_t k = from; k < till; ++k) {
            const TReadingPoint& p = chunk[k];
            const double values[rcCount] = {p.fX, p.fY, p.fTemp1, p.fTemp2};
            const int column = reducers[0].ColumnOf(p.fTime);
            for (int c = 0; c < rcCount; ++c) {
                reducers[c].Add(i + (k - from), column, p.fTime, values[c]);
                sums[c].Add(values[c]);
            }
        }
        i += till - from;
    }
    for (int c = 0; c < rcCount; ++c) {
        summary.fReduced[c] = reducers[c].Take();
        summary.fStatistics[c] = sums[c].Result();
    }
    return summary;
}
