// A recording read back for the chart: every sensor's rows of a CSV
// recording (record_reader.h), kept compact enough for a fortnight of eight
// sensors at one reading a second (10^7 rows) in some 23 bytes a reading,
// and summed up in a pyramid so that a repaint never walks all of them.
// No Qt: the chart window draws what these functions return.
//
// Each reading keeps its time as 32 bits of milliseconds after its chunk's
// first reading and its four values as float32. Precision: a float keeps
// 24 significant bits, so an angle below 16 degrees keeps 1e-6 degree
// (0.0034 seconds of arc), one below 90 degrees 8e-6 degree (0.03 seconds
// of arc), a temperature 2e-6 degree Celsius: below what the sensors
// resolve and what the window shows (four decimals of a degree, one of a
// second of arc). The statistics are summed in double over those float
// values, so they differ from sums over the file's decimals by no more than
// the float's rounding of each reading (half a unit in its last place).
//
// Above the readings, a pyramid: a node for every kLeaf readings, one for
// every kFanOut nodes of the level below, and so on; each node holds per
// quantity the count, the mean and the sum of squared differences from it
// (merged by Chan's formula), the minimum and the maximum with the places
// where they first occur. A span's statistics, or a pixel column's extremes,
// take whole nodes where they fit and single readings only at the edges.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "column_reduction.h"
#include "reading_series.h"
#include "record_reader.h"
#include "sensor_key.h"

// One sensor's readings of a recording, in the file's order (a reading
// older than the one before is taken at the time of the one before, as the
// live series does). At most 2^32 readings.
class TRecordingSeries final : public TSeriesView {
public:
    static constexpr std::size_t kChunkSize = 4096;
    static constexpr std::size_t kLeaf = 64;
    static constexpr std::size_t kFanOut = 8;

    // aPoint: angles in degrees, time in ms since the epoch (whole ms).
    void Append(const TReadingPoint& aPoint);

    std::size_t Size() const { return fSize; }
    // The reading at aIndex as kept (its values rounded to float).
    TReadingPoint At(std::size_t aIndex) const;
    // The readings whose times lie in aSpan (both ends included).
    TIndexRange Select(const TTimeSpan& aSpan) const;
    // The bytes the readings and the pyramid take.
    std::size_t MemoryBytes() const;

    bool Empty() const override { return fSize == 0; }
    TTimeSpan TimeRange() const override;
    std::vector<TSamplePoint> ReduceMinMax(const TTimeSpan& aSpan, int aColumns,
                                           TReadingChannel aChannel) const override;
    TAxisStatistics Statistics(const TTimeSpan& aSpan, TReadingChannel aChannel) const override;
    TSpanSummary Summarize(const TTimeSpan& aSpan, int aColumns) const override;
    std::pair<double, double> NewestAngles() const override;

private:
    // One quantity over a run of readings.
    struct TMoments {
        std::uint32_t fCount = 0;
        float fMin = 0.0f;
        float fMax = 0.0f;
        std::uint32_t fMinAt = 0;  // the reading's index in the series
        std::uint32_t fMaxAt = 0;
        double fMean = 0.0;
        double fSquares = 0.0;  // the sum of squared differences from the mean
        void Add(float aValue, std::uint32_t aIndex);
        // The count and the extremes only (a pixel column needs no more).
        void AddExtreme(float aValue, std::uint32_t aIndex);
        // aLater: the run right after this one.
        void Merge(const TMoments& aLater);
        void MergeExtremes(const TMoments& aLater);
        // aLater's extremes where they pass this run's (both counted).
        void TakeExtremes(const TMoments& aLater);
        TAxisStatistics Result() const;
        TRunExtremes Extremes() const;
    };
    using TNode = std::array<TMoments, rcCount>;
    struct TChunk {
        // Left uninitialised: each place is written by its append first.
        std::int64_t fBase;  // ms since the epoch of the chunk's first reading
        std::array<std::uint32_t, kChunkSize> fOffset;
        std::array<std::array<float, kChunkSize>, rcCount> fValue;
    };

    // The chunk that holds aIndex, the index after its last reading.
    std::size_t ChunkOf(std::size_t aIndex) const;
    std::size_t ChunkEnd(std::size_t aChunk) const;
    // The chunk that holds aIndex and the place in it.
    std::pair<const TChunk*, std::size_t> Locate(std::size_t aIndex) const;
    double TimeAt(std::size_t aIndex) const;
    // Adds the readings [aBegin, aEnd) to aInto, whole nodes where they fit;
    // aExtremesOnly: the counts and the extremes, not the moments.
    void Aggregate(std::size_t aBegin, std::size_t aEnd, TNode& aInto, bool aExtremesOnly) const;
    void AddReadings(std::size_t aBegin, std::size_t aEnd, TNode& aInto, bool aExtremesOnly) const;
    // The node of the last kLeaf readings, and the levels above it.
    void CloseLeaf();
    // Each quantity's reduced series over aRange, the readings of aSpan.
    TReducedChannels Reduce(const TTimeSpan& aSpan, int aColumns, const TIndexRange& aRange) const;

    std::vector<std::unique_ptr<TChunk>> fChunks;
    // The index of each chunk's first reading: a chunk is full but when the
    // next reading lies 2^32 ms (49 days) or more after the chunk's first.
    std::vector<std::size_t> fChunkStart;
    std::size_t fSize = 0;
    std::int64_t fLastTime = 0;
    // fLevels[0]: a node per kLeaf readings, fLevels[k]: per kFanOut nodes
    // of level k - 1; only whole nodes.
    std::vector<std::vector<TNode>> fLevels;
};

// Every sensor's series of a recording; a sensor is the driver's name and
// the address of the rows.
class TRecordingStore {
public:
    // A row of the file: angles to degrees, a value not read a gap.
    void Add(const TRecordRow& aRow);

    // The sensor's readings; nullptr for a sensor not in the recording.
    const TRecordingSeries* Find(const TSensorKey& aKey) const;
    // The sensors in the order of their first rows.
    std::vector<TSensorKey> Keys() const;
    std::size_t Readings() const;
    std::size_t MemoryBytes() const;
    // From the oldest reading of any sensor to the newest.
    TTimeSpan TimeRange() const;

private:
    struct TEntry {
        TSensorKey fSensor;
        std::unique_ptr<TRecordingSeries> fSeries;
    };
    TEntry& EntryOf(std::string_view aDriver, std::uint8_t aAddress);

    std::vector<TEntry> fEntries;  // a handful: looked up by a walk
    std::size_t fLastEntry = 0;
};

// Reads the recording at aPath (UTF-8) into aStore until its end, or until
// aCancel is set: what was read by then stays in aStore (fStopped tells).
// aProgress, when given, is told the bytes read so far.
TRecordReadResult LoadRecording(const std::string& aPath, TRecordingStore& aStore, const std::atomic<bool>& aCancel,
                                const TRecordProgress& aProgress = TRecordProgress());
