// A span of readings reduced to what its pixel columns can show: per column,
// the minimum and the maximum of each quantity, in time order. One reduction
// for every store of readings, the live series and a recording read back
// alike; a store tells only the extremes of a run of its readings that falls
// in one column (the live series walks them, a recording takes whole nodes of
// its pyramid).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "reading_series.h"

// One quantity's extremes over a run of readings in time order, each at its
// first place; NaN values are left out.
struct TRunExtremes {
    std::size_t fCount = 0;
    double fMin = 0.0;
    double fMax = 0.0;
    std::size_t fMinAt = 0;  // the reading's index in its store
    std::size_t fMaxAt = 0;

    // The next reading of the run.
    void Add(double aValue, std::size_t aIndex) {
        if (std::isnan(aValue)) return;
        if (fCount++ == 0) {
            fMin = fMax = aValue;
            fMinAt = fMaxAt = aIndex;
        } else if (aValue < fMin) {
            fMin = aValue;
            fMinAt = aIndex;
        } else if (aValue > fMax) {
            fMax = aValue;
            fMaxAt = aIndex;
        }
    }
};
using TChannelExtremes = std::array<TRunExtremes, rcCount>;
// Per quantity, its reduced series.
using TReducedChannels = std::array<std::vector<TSamplePoint>, rcCount>;

// A span cut into equal pixel columns (one at least); a time outside the span
// falls into the column at its nearer end.
class TPixelColumns {
public:
    TPixelColumns(const TTimeSpan& aSpan, int aColumns)
        : fFrom(aSpan.fFrom),
          fColumns(std::max(aColumns, 1)),
          fPerMs(aSpan.fTill > aSpan.fFrom ? fColumns / (aSpan.fTill - aSpan.fFrom) : 0.0) {}
    int Count() const { return fColumns; }
    int Of(double aTime) const { return std::clamp(int((aTime - fFrom) * fPerMs), 0, fColumns - 1); }

private:
    double fFrom;
    int fColumns;
    double fPerMs;
};

// Reduces the readings aRange of a store (a span's, in time order) to the
// pixel columns aColumns: cuts them into the runs that fall in one column
// each, asks aExtremesOf(aBegin, aEnd, aInto) to add the extremes of the run
// [aBegin, aEnd) to aInto (the quantities it leaves alone show nothing), and
// appends to each quantity's series the column's minimum and maximum in time
// order, once when they are the same reading. aTimeAt(i): the time of
// reading i.
template <class TTimeAt, class TExtremesOf>
TReducedChannels ReduceToColumns(const TPixelColumns& aColumns, const TIndexRange& aRange, const TTimeAt& aTimeAt,
                                 const TExtremesOf& aExtremesOf) {
    TReducedChannels reduced;
    for (std::size_t begin = aRange.fBegin; begin < aRange.fEnd;) {
        const int column = aColumns.Of(aTimeAt(begin));
        // The run's end: leaps that double, then halving, so that a column
        // of few readings costs few looks at their times.
        std::size_t low = begin + 1;     // those before lie in the column
        std::size_t high = aRange.fEnd;  // those from here on lie past it
        for (std::size_t step = 1; low < high; step *= 2) {
            const std::size_t probe = std::min(low + step - 1, high - 1);
            if (aColumns.Of(aTimeAt(probe)) > column) {
                high = probe;
                break;
            }
            low = probe + 1;
        }
        while (low < high) {
            const std::size_t mid = low + (high - low) / 2;
            if (aColumns.Of(aTimeAt(mid)) <= column)
                low = mid + 1;
            else
                high = mid;
        }
        TChannelExtremes run{};
        aExtremesOf(begin, low, run);
        for (int c = 0; c < rcCount; ++c) {
            const TRunExtremes& e = run[c];
            if (e.fCount == 0) continue;
            std::vector<TSamplePoint>& out = reduced[c];
            if (out.empty()) out.reserve(std::min(aRange.Size(), 2 * std::size_t(aColumns.Count())));
            const bool minFirst = e.fMinAt <= e.fMaxAt;
            out.push_back({aTimeAt(minFirst ? e.fMinAt : e.fMaxAt), minFirst ? e.fMin : e.fMax});
            if (e.fMinAt != e.fMaxAt)
                out.push_back({aTimeAt(minFirst ? e.fMaxAt : e.fMinAt), minFirst ? e.fMax : e.fMin});
        }
        begin = low;
    }
    return reduced;
}
