// Every sensor's readings since polling began, kept for the chart and the
// levelling window whether they are open or not, so that they open with what
// was read.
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
    // Appends a poll cycle's reading (angles in degrees) at the time its
    // cycle began, to the millisecond, as the recording of it does: a
    // recording opened in the chart lines up with the live readings. A
    // value that failed is kept as a gap. True when it is the sensor's
    // first.
    bool Add(const TPollReading& aReading);
    // The same, taken at aTimeMs (ms since the epoch).
    bool Add(const TPollReading& aReading, double aTimeMs);

    // The sensor's readings; nullptr before its first.
    const TReadingSeries* Find(const TSensorKey& aKey) const;
    // The sensor's newest reading as it came (what failed, and why);
    // nullptr before its first.
    const TPollReading* Newest(const TSensorKey& aKey) const;
    // The sensors in the order their first reading came.
    const std::vector<TSensorKey>& Keys() const { return fOrder; }

private:
    struct TSensorReadings {
        TReadingSeries fSeries{kChartKeepMs};
        TPollReading fNewest;
    };
    std::map<TSensorKey, TSensorReadings> fSensors;
    std::vector<TSensorKey> fOrder;
};
