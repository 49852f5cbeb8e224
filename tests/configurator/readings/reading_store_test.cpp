// The live store of every sensor's readings: each reading at the time its
// cycle began, in the order the sensors first came, its newest kept whole.
#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

#include "reading_store.h"

namespace {

using namespace std::chrono;

TPollReading Reading(std::uint8_t aAddress, system_clock::time_point aStartedAt, TCommandResult aResultY = crOK) {
    TPollReading reading;
    reading.fSensor.fDeviceName = "Датчик";
    reading.fSensor.fAddress = aAddress;
    reading.fStartedAt = aStartedAt;
    reading.fResultX = crOK;
    reading.fAngleX = 0.5;
    reading.fResultY = aResultY;
    reading.fAngleY = -0.25;
    reading.fResultT = crOK;
    return reading;
}

// The cycle began well before its reading reached the store, which happens
// now: the store keeps the cycle's start, to the millisecond the recording
// writes (cut, not rounded), not the arrival.
TEST(ReadingStore, StampsAReadingByItsCyclesStartAndKeepsItsNewestWhole) {
    const system_clock::time_point began = sys_days{year{2026} / 12 / 16} + 5h + 33min + 12s + 345678us;
    TReadingStore store;
    EXPECT_TRUE(store.Add(Reading(7, began)));
    EXPECT_TRUE(store.Add(Reading(3, began + 1s)));
    EXPECT_FALSE(store.Add(Reading(7, began + 2s, crNoAnswer)));

    EXPECT_EQ(store.Keys(), (std::vector<TSensorKey>{{"Датчик", 7}, {"Датчик", 3}}));
    const TReadingSeries* series = store.Find({"Датчик", 7});
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(series->Size(), 2u);
    const double beganMs = double(floor<milliseconds>(began.time_since_epoch()).count());
    EXPECT_EQ((*series)[0].fTime, beganMs);
    EXPECT_EQ((*series)[1].fTime, beganMs + 2000.0);
    EXPECT_TRUE(std::isnan((*series)[1].fY)) << "a failed value is a gap";

    const TPollReading* newest = store.Newest({"Датчик", 7});
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->fStartedAt, began + 2s);
    EXPECT_EQ(newest->fResultY, crNoAnswer) << "why it failed, which the series does not keep";
    EXPECT_EQ(store.Newest({"Датчик", 9}), nullptr);
}

}  // namespace
