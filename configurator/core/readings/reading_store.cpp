#include "reading_store.h"

#include <limits>

bool TReadingStore::Add(const TPollReading& aReading, double aTimeMs)
{
    const TSensorKey key{aReading.fSensor.fDeviceName, aReading.fSensor.fAddress};
    auto [found, added] = fSeries.try_emplace(key, kChartKeepMs);
    if (added)
        fOrder.push_back(key);
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    TReadingPoint point{aTimeMs, nan, nan, nan, nan};
    if (aReading.fResultX == crOK)
        point.fX = aReading.fAngleX;
    if (aReading.fResultY == crOK)
        point.fY = aReading.fAngleY;
    if (aReading.fResultT == crOK) {
        point.fTemp1 = aReading.fTemp1;
        point.fTemp2 = aReading.fTemp2;
    }
    found->second.Append(point);
    return added;
}

const TReadingSeries* TReadingStore::Find(const TSensorKey& aKey) const
{
    const auto found = fSeries.find(aKey);
    return found == fSeries.end() ? nullptr : &found->second;
}
