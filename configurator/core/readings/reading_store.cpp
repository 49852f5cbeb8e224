/*
 * Files each poll reading under its sensor, keyed by device name and address. Both Add forms meet
 * in the one given a time, which feeds the sensor's series and its newest raw reading together.
 * The lookups return pointers into the same map, whose entries stay in place as sensors are added.
 */
#include "reading_store.h"

#include <chrono>
#include <limits>

bool TReadingStore::Add(const TPollReading& aReading) {
    // To the millisecond, cut as the recording's time is.
    const auto sinceEpoch = std::chrono::floor<std::chrono::milliseconds>(aReading.fStartedAt.time_since_epoch());
    return Add(aReading, double(sinceEpoch.count()));
}

bool TReadingStore::Add(const TPollReading& aReading, double aTimeMs) {
    const TSensorKey key{aReading.fSensor.fDeviceName, aReading.fSensor.fAddress};
    auto [found, added] = fSensors.try_emplace(key);
    if (added) fOrder.push_back(key);
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    TReadingPoint point{aTimeMs, nan, nan, nan, nan};
    // X and Y each have their own result, so a failed axis leaves the other intact; the
    // temperatures share one.
    if (aReading.fResultX == crOK) point.fX = aReading.fAngleX;
    if (aReading.fResultY == crOK) point.fY = aReading.fAngleY;
    if (aReading.fResultT == crOK) {
        point.fTemp1 = aReading.fTemp1;
        point.fTemp2 = aReading.fTemp2;
    }
    found->second.fSeries.Append(point);
    found->second.fNewest = aReading;
    return added;
}

const TReadingSeries* TReadingStore::Find(const TSensorKey& aKey) const {
    const auto found = fSensors.find(aKey);
    return found == fSensors.end() ? nullptr : &found->second.fSeries;
}

const TPollReading* TReadingStore::Newest(const TSensorKey& aKey) const {
    const auto found = fSensors.find(aKey);
    return found == fSensors.end() ? nullptr : &found->second.fNewest;
}
