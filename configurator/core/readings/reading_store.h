// Every sensor's readings since polling began, kept for the chart window
// whether it is open or not, so that it opens with what was read.
#pragma once

#include <map>
#include <vector>

#include "line_reports.h"
#include "reading_series.h"
#include "sensor_key.h"

// Readings are kept a day back (and a little more: whole chunks go).
constexpr double kChartKeepMs = 24.0 * 3600.0 * 1000.0;

class TReadingStore {
public:
    // Appends a poll cycle's reading (angles in degrees) taken at aTimeMs
    // (ms since the epoch); a value that failed is kept as a gap. True when
    // it is the sensor's first.
    bool Add(const TPollReading& aReading, double aTimeMs);

    // The sensor's readings; nullptr before its first.
    const TReadingSeries* Find(const TSensorKey& aKey) const;
    // The sensors in the order their first reading came.
    const std::vector<TSensorKey>& Keys() const { return fOrder; }

private:
    std::map<TSensorKey, TReadingSeries> fSeries;
    std::vector<TSensorKey> fOrder;
};
