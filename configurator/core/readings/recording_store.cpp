/*
 * Turns the rows of a recording into one compact series per sensor and answers questions about a
 * time span of it. LoadRecording hands each row to the store, which finds the sensor's entry and
 * appends to its series; every 64th reading closes a leaf and whatever higher nodes became whole
 * with it. A query turns its span into an index range by Select, then gathers whole nodes and
 * loose readings by Aggregate. All of this rests on times that never go back: Select halves over
 * them, and merging takes the later run second.
 */
#include "recording_store.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "column_reduction.h"
#include "reading_recorder.h"

namespace {

// The furthest a reading may lie after its chunk's first and still fit the 32-bit offset; one
// millisecond more opens a new chunk.
constexpr std::int64_t kLongestOffsetMs = std::numeric_limits<std::uint32_t>::max();

}  // namespace

void TRecordingSeries::TMoments::Add(float aValue, std::uint32_t aIndex) {
    if (std::isnan(aValue)) return;
    ++fCount;
    // The first value sets both extremes, so the default zeros never compete with real values.
    if (fCount == 1) {
        fMin = fMax = aValue;
        fMinAt = fMaxAt = aIndex;
        fMean = aValue;
        fSquares = 0.0;
        return;
    }
    if (aValue < fMin) {
        fMin = aValue;
        fMinAt = aIndex;
    } else if (aValue > fMax) {
        fMax = aValue;
        fMaxAt = aIndex;
    }
    // The mean is updated in place, so no second pass is needed. delta must be taken before the
    // mean moves and the last factor after it: for 2 then 4, delta is 2, the mean becomes 3 and
    // fSquares 2 * (4 - 3) = 2.
    const double delta = double(aValue) - fMean;
    fMean += delta / double(fCount);
    fSquares += delta * (double(aValue) - fMean);
}

// Leaves fMean and fSquares alone, so Result may be asked only if the caller fills them itself, as
// CloseLeaf does.
void TRecordingSeries::TMoments::AddExtreme(float aValue, std::uint32_t aIndex) {
    if (std::isnan(aValue)) return;
    if (++fCount == 1) {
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

// An empty run must not come here: its default extremes of 0 would pass for readings.
void TRecordingSeries::TMoments::TakeExtremes(const TMoments& aLater) {
    // The first place of each extreme, as a walk in time order finds it.
    if (aLater.fMin < fMin) {
        fMin = aLater.fMin;
        fMinAt = aLater.fMinAt;
    }
    if (aLater.fMax > fMax) {
        fMax = aLater.fMax;
        fMaxAt = aLater.fMaxAt;
    }
}

// Taking over a whole run copies its mean and squares too, and later merges here do not update
// them; only Extremes is meaningful afterwards.
void TRecordingSeries::TMoments::MergeExtremes(const TMoments& aLater) {
    if (aLater.fCount == 0) return;
    if (fCount == 0) {
        *this = aLater;
        return;
    }
    fCount += aLater.fCount;
    TakeExtremes(aLater);
}

void TRecordingSeries::TMoments::Merge(const TMoments& aLater) {
    if (aLater.fCount == 0) return;
    if (fCount == 0) {
        *this = aLater;
        return;
    }
    // Example: 1 and 3 (mean 2, squares 2) merged with a single 5 (mean 5, squares 0) give delta
    // 3, mean 2 + 3 * 1/3 = 3 and squares 2 + 0 + 9 * (2 * 1 / 3) = 8, the same as over 1, 3, 5 at
    // once.
    const double count = double(fCount) + double(aLater.fCount);
    const double delta = aLater.fMean - fMean;
    fMean += delta * (double(aLater.fCount) / count);
    fSquares += aLater.fSquares + delta * delta * (double(fCount) * double(aLater.fCount) / count);
    // Grows only now: the squares above are weighted by this run's count before the merge.
    fCount += aLater.fCount;
    TakeExtremes(aLater);
}

TRunExtremes TRecordingSeries::TMoments::Extremes() const { return {fCount, fMin, fMax, fMinAt, fMaxAt}; }

TAxisStatistics TRecordingSeries::TMoments::Result() const {
    TAxisStatistics result;
    result.fCount = fCount;
    if (fCount == 0) return result;
    result.fMean = fMean;
    // The sample deviation, divided by the count less one; a single reading has none to divide by
    // and gives 0. The max keeps a sum below zero out of the root.
    result.fDeviation = fCount > 1 ? std::sqrt(std::max(fSquares, 0.0) / double(fCount - 1)) : 0.0;
    result.fMin = fMin;
    result.fMax = fMax;
    return result;
}

void TRecordingSeries::Append(const TReadingPoint& aPoint) {
    std::int64_t time = std::llround(aPoint.fTime);
    // Besides keeping the order Select needs, this keeps time - fBase from going negative, which
    // the unsigned offset could not hold.
    if (fSize > 0 && time < fLastTime) time = fLastTime;
    if (fChunks.empty() || fSize - fChunkStart.back() == kChunkSize ||
        time - fChunks.back()->fBase > kLongestOffsetMs) {
        // A plain new leaves the arrays unwritten, where std::make_unique would first zero some 80
        // KB a chunk. Nothing at or past fSize may therefore be read.
        fChunks.push_back(std::unique_ptr<TChunk>(new TChunk));
        fChunks.back()->fBase = time;
        fChunkStart.push_back(fSize);
    }
    TChunk& chunk = *fChunks.back();
    const std::size_t at = fSize - fChunkStart.back();
    chunk.fOffset[at] = std::uint32_t(time - chunk.fBase);
    chunk.fValue[rcX][at] = float(aPoint.fX);
    chunk.fValue[rcY][at] = float(aPoint.fY);
    chunk.fValue[rcTemp1][at] = float(aPoint.fTemp1);
    chunk.fValue[rcTemp2][at] = float(aPoint.fTemp2);
    fLastTime = time;
    ++fSize;
    // Must follow the increment: CloseLeaf takes the last kLeaf readings by counting back from
    // fSize.
    if (fSize % kLeaf == 0) CloseLeaf();
}

void TRecordingSeries::CloseLeaf() {
    if (fLevels.empty()) fLevels.emplace_back();
    // The leaf in two passes over its readings (the sum, then the squares
    // about the mean): one division a quantity, not one a reading.
    const std::size_t first = fSize - kLeaf;
    std::array<std::array<float, kLeaf>, rcCount> values;
    // A leaf can straddle chunks when a long gap cut one short, so it is copied in runs. With a
    // first chunk of 100 readings, the leaf 64 to 127 takes 36 from it and 28 from the next.
    for (std::size_t i = first; i < fSize;) {
        const std::size_t k = ChunkOf(i);
        const TChunk* chunk = fChunks[k].get();
        const std::size_t at = i - fChunkStart[k];
        const std::size_t run = std::min(fSize, ChunkEnd(k)) - i;
        for (int c = 0; c < rcCount; ++c)
            std::copy_n(chunk->fValue[c].data() + at, run, values[c].data() + (i - first));
        i += run;
    }
    TNode leaf{};
    for (int c = 0; c < rcCount; ++c) {
        TMoments& m = leaf[c];
        double sum = 0.0;
        for (std::size_t k = 0; k < kLeaf; ++k) {
            const float v = values[c][k];
            if (std::isnan(v)) continue;
            m.AddExtreme(v, std::uint32_t(first + k));
            sum += v;
        }
        // A quantity that is NaN throughout the leaf keeps count 0, which merging passes over;
        // dividing would make its mean NaN.
        if (m.fCount == 0) continue;
        m.fMean = sum / double(m.fCount);
        for (std::size_t k = 0; k < kLeaf; ++k)
            if (!std::isnan(values[c][k]))
                m.fSquares += (double(values[c][k]) - m.fMean) * (double(values[c][k]) - m.fMean);
    }
    fLevels[0].push_back(leaf);
    // Each kFanOut whole nodes of a level make one of the level above.
    for (std::size_t level = 0; fLevels[level].size() % kFanOut == 0; ++level) {
        // The loop climbs as long as the level that just grew holds a multiple of kFanOut. The
        // 512th reading closes the 8th leaf and makes the first node of level 1; the 4096th makes
        // the 8th node there and so the first of level 2.
        if (fLevels.size() == level + 1) fLevels.emplace_back();
        TNode merged{};
        const std::size_t size = fLevels[level].size();
        for (std::size_t k = size - kFanOut; k < size; ++k)
            for (int c = 0; c < rcCount; ++c) merged[c].Merge(fLevels[level][k][c]);
        fLevels[level + 1].push_back(merged);
    }
}

std::size_t TRecordingSeries::ChunkOf(std::size_t aIndex) const {
    // Chunks are full but after a long gap: the chunk is almost always
    // aIndex / kChunkSize, else a search finds it.
    std::size_t k = std::min(aIndex / kChunkSize, fChunkStart.size() - 1);
    // A chunk cut short makes the later ones start earlier than the division assumes. With starts
    // 0, 100 and 4196, index 150 is guessed in chunk 0, but chunk 1 starts at 100, so the search
    // takes the last start not past 150. The series must not be empty.
    if (fChunkStart[k] > aIndex || (k + 1 < fChunkStart.size() && fChunkStart[k + 1] <= aIndex))
        k = std::size_t(std::upper_bound(fChunkStart.begin(), fChunkStart.end(), aIndex) - fChunkStart.begin()) - 1;
    return k;
}

std::size_t TRecordingSeries::ChunkEnd(std::size_t aChunk) const {
    return aChunk + 1 < fChunkStart.size() ? fChunkStart[aChunk + 1] : fSize;
}

std::pair<const TRecordingSeries::TChunk*, std::size_t> TRecordingSeries::Locate(std::size_t aIndex) const {
    const std::size_t k = ChunkOf(aIndex);
    return {fChunks[k].get(), aIndex - fChunkStart[k]};
}

double TRecordingSeries::TimeAt(std::size_t aIndex) const {
    const auto [chunk, at] = Locate(aIndex);
    return double(chunk->fBase + std::int64_t(chunk->fOffset[at]));
}

TReadingPoint TRecordingSeries::At(std::size_t aIndex) const {
    const auto [chunk, at] = Locate(aIndex);
    return {double(chunk->fBase + std::int64_t(chunk->fOffset[at])), chunk->fValue[rcX][at], chunk->fValue[rcY][at],
            chunk->fValue[rcTemp1][at], chunk->fValue[rcTemp2][at]};
}

// Chunks count in full, however few readings they hold.
std::size_t TRecordingSeries::MemoryBytes() const {
    std::size_t bytes = fChunks.capacity() * sizeof(fChunks[0]) + fChunks.size() * sizeof(TChunk) +
                        fChunkStart.capacity() * sizeof(std::size_t);
    for (const std::vector<TNode>& level : fLevels) bytes += level.capacity() * sizeof(TNode);
    return bytes;
}

TTimeSpan TRecordingSeries::TimeRange() const {
    return Empty() ? TTimeSpan{} : TTimeSpan{TimeAt(0), double(fLastTime)};
}

TIndexRange TRecordingSeries::Select(const TTimeSpan& aSpan) const {
    return SelectByTime(
        fSize, [this](std::size_t aIndex) { return TimeAt(aIndex); }, aSpan);
}

void TRecordingSeries::AddReadings(std::size_t aBegin, std::size_t aEnd, TNode& aInto, bool aExtremesOnly) const {
    std::size_t i = aBegin;
    while (i < aEnd) {
        const std::size_t k = ChunkOf(i);
        const TChunk* chunk = fChunks[k].get();
        const std::size_t at = i - fChunkStart[k];
        const std::size_t till = std::min(aEnd, ChunkEnd(k));
        // One quantity at a time, as its values lie side by side in a chunk. The indexes must
        // rise, so that of equal extremes the first is kept.
        for (int c = 0; c < rcCount; ++c) {
            const float* values = chunk->fValue[c].data() + at;
            if (aExtremesOnly)
                for (std::size_t j = i; j < till; ++j) aInto[c].AddExtreme(values[j - i], std::uint32_t(j));
            else
                for (std::size_t j = i; j < till; ++j) aInto[c].Add(values[j - i], std::uint32_t(j));
        }
        i = till;
    }
}

void TRecordingSeries::Aggregate(std::size_t aBegin, std::size_t aEnd, TNode& aInto, bool aExtremesOnly) const {
    std::size_t i = aBegin;
    while (i < aEnd) {
        // The highest whole node that starts at i and ends by aEnd.
        const TNode* node = nullptr;
        std::size_t nodeSize = 0;
        std::size_t size = kLeaf;
        for (std::size_t level = 0; level < fLevels.size(); ++level, size *= kFanOut) {
            // A size that fails rules out the larger ones, being multiples of it. In a long
            // series, 60 to 1100 is taken as readings 60 to 63, seven leaves up to 512, one node
            // of level 1 up to 1024, one leaf up to 1088, then 12 single readings.
            if (i % size != 0 || i + size > aEnd || i / size >= fLevels[level].size()) break;
            node = &fLevels[level][i / size];
            nodeSize = size;
        }
        if (node != nullptr) {
            for (int c = 0; c < rcCount; ++c)
                if (aExtremesOnly)
                    aInto[c].MergeExtremes((*node)[c]);
                else
                    aInto[c].Merge((*node)[c]);
            i += nodeSize;
            continue;
        }
        // Single readings up to the next leaf's start.
        const std::size_t till = std::min(aEnd, (i / kLeaf + 1) * kLeaf);
        AddReadings(i, till, aInto, aExtremesOnly);
        i = till;
    }
}

TReducedChannels TRecordingSeries::Reduce(const TTimeSpan& aSpan, int aColumns, const TIndexRange& aRange) const {
    // Column by column, only those with readings: each column's extremes
    // from the pyramid.
    return ReduceToColumns(
        TPixelColumns(aSpan, aColumns), aRange, [this](std::size_t aIndex) { return TimeAt(aIndex); },
        [this](std::size_t aBegin, std::size_t aEnd, TChannelExtremes& aInto) {
            TNode part{};
            // Extremes reads neither the mean nor the squares, so the cheaper gathering will do
            // for a column.
            Aggregate(aBegin, aEnd, part, true);
            for (int c = 0; c < rcCount; ++c) aInto[c] = part[c].Extremes();
        });
}

TSpanSummary TRecordingSeries::Summarize(const TTimeSpan& aSpan, int aColumns) const {
    TSpanSummary summary;
    const TIndexRange range = Select(aSpan);
    if (range.Size() == 0) return summary;
    summary.fReduced = Reduce(aSpan, aColumns, range);
    // The statistics of the whole span at once: whole nodes but at its ends.
    TNode total{};
    // Result needs the mean and the squares, which the gathering for the columns leaves out, hence
    // a second one.
    Aggregate(range.fBegin, range.fEnd, total, false);
    for (int c = 0; c < rcCount; ++c) summary.fStatistics[c] = total[c].Result();
    return summary;
}

std::vector<TSamplePoint> TRecordingSeries::ReduceMinMax(const TTimeSpan& aSpan, int aColumns,
                                                         TReadingChannel aChannel) const {
    // The channel indexes an array below, so a value outside it is turned away first.
    if (aColumns <= 0 || aChannel < 0 || aChannel >= rcCount) return {};
    // Moves the one series out of the temporary instead of copying it.
    return std::move(Reduce(aSpan, aColumns, Select(aSpan))[aChannel]);
}

TAxisStatistics TRecordingSeries::Statistics(const TTimeSpan& aSpan, TReadingChannel aChannel) const {
    if (aChannel < 0 || aChannel >= rcCount) return {};
    const TIndexRange range = Select(aSpan);
    TNode sum{};
    // Gathers all four quantities though one is returned; an empty range adds nothing and yields a
    // count of 0.
    Aggregate(range.fBegin, range.fEnd, sum, false);
    return sum[aChannel].Result();
}

std::pair<double, double> TRecordingSeries::NewestAngles() const {
    double x = std::numeric_limits<double>::quiet_NaN(), y = x;
    // Walks back from the newest until both axes are found, so X and Y may come from different
    // readings. An axis never read costs a walk over the whole series and stays NaN.
    for (std::size_t i = fSize; i-- > 0 && (std::isnan(x) || std::isnan(y));) {
        const TReadingPoint point = At(i);
        if (std::isnan(x)) x = point.fX;
        if (std::isnan(y)) y = point.fY;
    }
    return {x, y};
}

TRecordingStore::TEntry& TRecordingStore::EntryOf(std::string_view aDriver, std::uint8_t aAddress) {
    // The rows of a recording take the sensors in turn: the one after the
    // last found is tried first.
    for (std::size_t n = 0; n < fEntries.size(); ++n) {
        // fLastEntry may equal the number of entries; the remainder wraps it to the first. With
        // three sensors in turn, a find at 2 stores 3, and the next row starts at 0.
        const std::size_t k = (fLastEntry + n) % fEntries.size();
        if (fEntries[k].fSensor.fAddress == aAddress && fEntries[k].fSensor.fFamily == aDriver) {
            fLastEntry = k + 1;
            return fEntries[k];
        }
    }
    // Growing the vector invalidates references to entries, so the one returned is good only until
    // the next new sensor. The series themselves sit on the heap and do not move, which keeps
    // pointers from Find good.
    fEntries.push_back({{std::string(aDriver), aAddress}, std::make_unique<TRecordingSeries>()});
    fLastEntry = 0;
    return fEntries.back();
}

void TRecordingStore::Add(const TRecordRow& aRow) {
    TEntry& entry = EntryOf(aRow.fDriver, aRow.fAddress);
    // Only the angles are scaled; a NaN stays NaN through the product.
    const double scale = aRow.fArcSeconds ? 1.0 / kArcSecondsPerDegree : 1.0;
    // A value the row has not (empty: not read) is NaN, a gap.
    entry.fSeries->Append(
        {double(aRow.fTime.time_since_epoch().count()), aRow.fX * scale, aRow.fY * scale, aRow.fTemp1, aRow.fTemp2});
}

const TRecordingSeries* TRecordingStore::Find(const TSensorKey& aKey) const {
    for (const TEntry& entry : fEntries)
        if (entry.fSensor == aKey) return entry.fSeries.get();
    return nullptr;
}

std::vector<TSensorKey> TRecordingStore::Keys() const {
    std::vector<TSensorKey> keys;
    keys.reserve(fEntries.size());
    for (const TEntry& entry : fEntries) keys.push_back(entry.fSensor);
    return keys;
}

std::size_t TRecordingStore::Readings() const {
    std::size_t count = 0;
    for (const TEntry& entry : fEntries) count += entry.fSeries->Size();
    return count;
}

std::size_t TRecordingStore::MemoryBytes() const {
    std::size_t bytes = fEntries.capacity() * sizeof(TEntry);
    for (const TEntry& entry : fEntries) bytes += entry.fSeries->MemoryBytes() + entry.fSensor.fFamily.capacity();
    return bytes;
}

TTimeSpan TRecordingStore::TimeRange() const {
    TTimeSpan range;
    bool any = false;
    for (const TEntry& entry : fEntries) {
        if (entry.fSeries->Empty()) continue;
        const TTimeSpan own = entry.fSeries->TimeRange();
        // Without the flag the default {0, 0} would join the first sensor's range and pull the
        // start back to the epoch.
        range = any ? TTimeSpan{std::min(range.fFrom, own.fFrom), std::max(range.fTill, own.fTill)} : own;
        any = true;
    }
    return range;
}

TRecordReadResult LoadRecording(const std::string& aPath, TRecordingStore& aStore, const std::atomic<bool>& aCancel,
                                const TRecordProgress& aProgress) {
    return ReadRecording(
        aPath,
        [&](const TRecordRow& aRow) {
            // Asked before the row is stored, so the row at which the reading stops is not added.
            // Relaxed order is enough, as the flag only says stop and no other data is read on the
            // strength of it.
            if (aCancel.load(std::memory_order_relaxed)) return false;
            aStore.Add(aRow);
            return true;
        },
        aProgress);
}
