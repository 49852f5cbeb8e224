// The readings of one sensor kept for the chart: appended in time order,
// reduced to what a pixel column can show, summed up over a span.
// No Qt: the chart window draws what these functions return.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "reading_stats.h"

// One poll cycle of a sensor, in degrees and degrees Celsius; a value that
// failed to be read is NaN. fTime: milliseconds since the epoch.
struct TReadingPoint {
    double fTime = 0.0;
    double fX = std::numeric_limits<double>::quiet_NaN();
    double fY = std::numeric_limits<double>::quiet_NaN();
    double fTemp1 = std::numeric_limits<double>::quiet_NaN();
    double fTemp2 = std::numeric_limits<double>::quiet_NaN();
};

// The quantities a reading carries.
enum TReadingChannel { rcX, rcY, rcTemp1, rcTemp2, rcCount };

double ChannelValue(const TReadingPoint& aPoint, TReadingChannel aChannel);

// A time interval [fFrom, fTill] in milliseconds since the epoch.
struct TTimeSpan {
    double fFrom = 0.0;
    double fTill = 0.0;
};

// A run of readings [fBegin, fEnd) by index.
struct TIndexRange {
    std::size_t fBegin = 0;
    std::size_t fEnd = 0;
    std::size_t Size() const { return fEnd - fBegin; }
};

// The readings among aSize in time order (the times never go back) whose
// times lie in aSpan, both ends included, found by halving; aTimeAt(i) is
// the time of the i-th.
template <class TTimeAt>
TIndexRange SelectByTime(std::size_t aSize, const TTimeAt& aTimeAt, const TTimeSpan& aSpan) {
    const auto firstNotBefore = [&](double aTime, bool aAfter) {
        std::size_t low = 0, high = aSize;
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            const double t = aTimeAt(mid);
            if (aAfter ? t <= aTime : t < aTime)
                low = mid + 1;
            else
                high = mid;
        }
        return low;
    };
    if (aSpan.fTill < aSpan.fFrom) return {0, 0};
    const std::size_t begin = firstNotBefore(aSpan.fFrom, false);
    const std::size_t end = firstNotBefore(aSpan.fTill, true);
    return {begin, end > begin ? end : begin};
}

struct TSamplePoint {
    double fTime = 0.0;
    double fValue = 0.0;
};

// What the chart shows of a span: per quantity its reduced series (see
// ReduceMinMax) and its statistics.
struct TSpanSummary {
    std::array<std::vector<TSamplePoint>, rcCount> fReduced;
    std::array<TAxisStatistics, rcCount> fStatistics;
};

// The readings as shown: (value - aZero) * aScale, where aZero is the
// reference taken by "Принять за ноль" (0 for absolute values) and aScale
// 1 for degrees, 3600 for seconds of arc. The spread keeps its sign-free
// meaning: the deviation and the peak to peak are only scaled.
TAxisStatistics ShownStatistics(const TAxisStatistics& aStatistics, double aZero, double aScale);
double ShownValue(double aValue, double aZero, double aScale);

// What the chart reads of one sensor's readings, wherever they are kept:
// the live readings of a poll (TReadingSeries) or a recording read back
// from a file (TRecordingSeries). The chart draws both the same way.
class TSeriesView {
public:
    virtual ~TSeriesView() = default;

    virtual bool Empty() const = 0;
    // The times of the oldest and the newest reading ({0, 0} when empty).
    virtual TTimeSpan TimeRange() const = 0;
    // Per pixel column of aSpan cut into aColumns equal parts: the minimum
    // and the maximum of aChannel in time order (one point when they are
    // the same reading). NaN values are left out.
    virtual std::vector<TSamplePoint> ReduceMinMax(const TTimeSpan& aSpan, int aColumns,
                                                   TReadingChannel aChannel) const = 0;
    // Count, mean, deviation, extremes of aChannel over aSpan, NaN left out.
    virtual TAxisStatistics Statistics(const TTimeSpan& aSpan, TReadingChannel aChannel) const = 0;
    // Both of them for every quantity (what a repaint needs).
    virtual TSpanSummary Summarize(const TTimeSpan& aSpan, int aColumns) const = 0;
    // The newest angles read, X and Y in degrees; an axis that failed keeps
    // the one read before, NaN when it was never read.
    virtual std::pair<double, double> NewestAngles() const = 0;
};

// The store: chunks of a fixed size that never move once filled, so an
// append costs one write (and a new chunk every kChunkSize readings);
// readings older than the kept age are dropped a chunk at a time.
class TReadingSeries final : public TSeriesView {
public:
    static constexpr std::size_t kChunkSize = 4096;

    // aKeepMs: how far back from the newest reading whole chunks are kept
    // (0: all of them).
    explicit TReadingSeries(double aKeepMs = 0.0) : fKeepMs(aKeepMs) {}

    // Appends aPoint; a reading older than the newest is taken at the
    // newest's time, so the times never go back.
    void Append(TReadingPoint aPoint);

    std::size_t Size() const { return fSize; }
    bool Empty() const override { return fSize == 0; }
    TTimeSpan TimeRange() const override;
    const TReadingPoint& operator[](std::size_t aIndex) const {
        const std::size_t at = fFirst + aIndex;
        return (*fChunks[at / kChunkSize])[at % kChunkSize];
    }
    const TReadingPoint& Back() const { return (*this)[fSize - 1]; }
    std::size_t ChunkCount() const { return fChunks.size(); }

    // The readings whose times lie in aSpan (both ends included).
    TIndexRange Select(const TTimeSpan& aSpan) const;

    std::vector<TSamplePoint> ReduceMinMax(const TTimeSpan& aSpan, int aColumns,
                                           TReadingChannel aChannel) const override;
    TAxisStatistics Statistics(const TTimeSpan& aSpan, TReadingChannel aChannel) const override;
    // In one pass over the span's readings.
    TSpanSummary Summarize(const TTimeSpan& aSpan, int aColumns) const override;
    std::pair<double, double> NewestAngles() const override;

private:
    using TChunk = std::array<TReadingPoint, kChunkSize>;
    std::deque<std::unique_ptr<TChunk>> fChunks;
    std::size_t fFirst = 0;  // index of the oldest kept reading in the first chunk
    std::size_t fSize = 0;
    double fKeepMs = 0.0;
};
