#include "reading_series.h"

#include <algorithm>
#include <cmath>

double ChannelValue(const TReadingPoint& aPoint, TReadingChannel aChannel)
{
    switch (aChannel) {
    case rcX: return aPoint.fX;
    case rcY: return aPoint.fY;
    case rcTemp: return aPoint.fTemp;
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

TIndexRange TReadingSeries::Select(const TTimeSpan& aSpan) const
{
    // A binary search over the indices: the times never go back.
    const auto firstNotBefore = [this](double aTime, bool aAfter) {
        std::size_t low = 0, high = fSize;
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            const double t = (*this)[mid].fTime;
            if (aAfter ? t <= aTime : t < aTime)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    };
    if (aSpan.fTill < aSpan.fFrom)
        return {0, 0};
    const std::size_t begin = firstNotBefore(aSpan.fFrom, false);
    const std::size_t end = firstNotBefore(aSpan.fTill, true);
    return {begin, std::max(begin, end)};
}

std::vector<TSamplePoint> TReadingSeries::ReduceMinMax(const TTimeSpan& aSpan, int aColumns,
                                                       TReadingChannel aChannel) const
{
    std::vector<TSamplePoint> out;
    const TIndexRange range = Select(aSpan);
    if (range.Size() == 0 || aColumns <= 0)
        return out;
    const double width = aSpan.fTill - aSpan.fFrom;
    out.reserve(std::min<std::size_t>(range.Size(), std::size_t(aColumns) * 2));
    int column = -1;
    std::size_t minAt = 0, maxAt = 0;
    double minValue = 0.0, maxValue = 0.0;
    bool any = false;
    const auto flush = [&] {
        if (!any)
            return;
        const std::size_t first = std::min(minAt, maxAt), last = std::max(minAt, maxAt);
        out.push_back({(*this)[first].fTime, ChannelValue((*this)[first], aChannel)});
        if (last != first)
            out.push_back({(*this)[last].fTime, ChannelValue((*this)[last], aChannel)});
        any = false;
    };
    for (std::size_t i = range.fBegin; i < range.fEnd; ++i) {
        const TReadingPoint& point = (*this)[i];
        const double value = ChannelValue(point, aChannel);
        if (std::isnan(value))
            continue;
        const int at = width > 0.0
                           ? std::clamp(int((point.fTime - aSpan.fFrom) / width * aColumns), 0, aColumns - 1)
                           : 0;
        if (at != column) {
            flush();
            column = at;
        }
        if (!any) {
            minAt = maxAt = i;
            minValue = maxValue = value;
            any = true;
        } else if (value < minValue) {
            minAt = i;
            minValue = value;
        } else if (value > maxValue) {
            maxAt = i;
            maxValue = value;
        }
    }
    flush();
    return out;
}

TAxisStatistics TReadingSeries::Statistics(const TTimeSpan& aSpan, TReadingChannel aChannel) const
{
    // Welford's running mean and sum of squared differences, taken of the
    // readings less the first one: no loss with readings far from zero.
    TAxisStatistics result;
    const TIndexRange range = Select(aSpan);
    double origin = 0.0, mean = 0.0, squares = 0.0;
    for (std::size_t i = range.fBegin; i < range.fEnd; ++i) {
        const double reading = ChannelValue((*this)[i], aChannel);
        if (std::isnan(reading))
            continue;
        ++result.fCount;
        if (result.fCount == 1) {
            result.fMin = result.fMax = origin = reading;
        } else {
            result.fMin = std::min(result.fMin, reading);
            result.fMax = std::max(result.fMax, reading);
        }
        const double value = reading - origin;
        const double delta = value - mean;
        mean += delta / double(result.fCount);
        squares += delta * (value - mean);
    }
    if (result.fCount == 0)
        return result;
    result.fMean = origin + mean;
    result.fDeviation = result.fCount > 1 ? std::sqrt(squares / double(result.fCount - 1)) : 0.0;
    return result;
}
