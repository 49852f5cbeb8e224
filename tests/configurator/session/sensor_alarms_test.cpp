// The alarms of a line's sensors: only watched sensors alarm, a reading feeds
// its own sensor's alarm, the code scripts read, and the log's lines of each
// change in both units and with either decimal separator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alarm_words.h"
#include "sensor_alarms.h"

namespace {

TPollReading Reading(const char* aFamily, std::uint8_t aAddress, double aX, double aY, TCommandResult aResultX = crOK,
                     TCommandResult aResultY = crOK) {
    TPollReading reading;
    reading.fSensor.fAddress = aAddress;
    reading.fSensor.fDeviceName = aFamily;
    reading.fResultX = aResultX;
    reading.fAngleX = aX;
    reading.fResultY = aResultY;
    reading.fAngleY = aY;
    reading.fResultT = crOK;
    return reading;
}

TTiltAlarmSetting LimitX(double aLimit, double aReference = 0.0) {
    TTiltAlarmSetting setting;
    setting.fX.fLimit = aLimit;
    setting.fX.fReference = aReference;
    return setting;
}

TEST(SensorAlarms, OnlyAWatchedSensorAlarmsAndEachReadingFeedsItsOwn) {
    TSensorAlarms alarms;
    EXPECT_FALSE(alarms.Feed(Reading("RT40", 1, 50, 50)));
    EXPECT_FALSE(alarms.State({"RT40", 1}));

    ASSERT_EQ(alarms.Set({"RT40", 1}, LimitX(2)), asfNone);
    EXPECT_EQ(alarms.Set({"ZLT", 1}, LimitX(-1)), asfXLimit);  // refused: not watched
    EXPECT_FALSE(alarms.Setting({"ZLT", 1}));

    // The same address in another family is another sensor.
    EXPECT_FALSE(alarms.Feed(Reading("ZLT", 1, 50, 50)));
    const auto step = alarms.Feed(Reading("RT40", 1, 3, 0));
    ASSERT_TRUE(step);
    EXPECT_EQ(step->fSensor, (TAlarmSensor{"RT40", 1}));
    ASSERT_EQ(step->fStep.fChanges.size(), 1u);
    EXPECT_TRUE(step->fStep.fChanges[0].fRaised);
    EXPECT_TRUE(alarms.AnyRaised());
    EXPECT_EQ(AlarmCode(*alarms.State({"RT40", 1})), "X");

    // A failed X reading is no reading of X: the alarm stays.
    alarms.Feed(Reading("RT40", 1, 0, 0, crNoAnswer));
    EXPECT_TRUE(alarms.State({"RT40", 1})->fAngleX.fActive);
    alarms.Feed(Reading("RT40", 1, 0, 0));
    EXPECT_FALSE(alarms.AnyActive());
    EXPECT_TRUE(alarms.AnyLatched());
    alarms.Acknowledge();
    EXPECT_FALSE(alarms.AnyLatched());
    EXPECT_TRUE(alarms.AnyRaised());  // what the run saw stays told

    alarms.Remove({"RT40", 1});
    EXPECT_TRUE(alarms.Empty());
}

TEST(SensorAlarms, TheCodeNamesTheActiveAlarmsAndNoAnswerAlone) {
    const struct {
        bool fX, fY, fNoAnswer;
        const char* fCode;
    } cases[] = {
        {false, false, false, ""}, {true, false, false, "X"},      {false, true, false, "Y"},
        {true, true, false, "XY"}, {true, true, true, "NOANSWER"}, {false, false, true, "NOANSWER"},
    };
    for (const auto& c : cases) {
        TTiltAlarmState state;
        state.fAngleX.fActive = c.fX;
        state.fAngleY.fActive = c.fY;
        state.fNoAnswer.fActive = c.fNoAnswer;
        state.fAngleX.fLatched = true;  // latches alone say nothing here
        EXPECT_EQ(AlarmCode(state), c.fCode);
    }
}

TEST(AlarmWords, EachChangeIsOneLineInTheUnitsShown) {
    TSensorAlarms alarms;
    TTiltAlarmSetting setting = LimitX(1.5, 0.25);
    setting.fY.fLimit = 0.5;
    setting.fNoAnswerCycles = 2;
    ASSERT_EQ(alarms.Set({"RT40", 7}, setting), asfNone);

    const auto raised = alarms.Feed(Reading("RT40", 7, 2.0, -0.75));
    ASSERT_TRUE(raised);
    EXPECT_EQ(TAlarmWords().Changes(*raised, false),
              (TLogLines{"Тревога: датчик #7 [RT40], ось X — угол 2.00 вышел за предел 1.50 от эталона 0.25.",
                         "Тревога: датчик #7 [RT40], ось Y — угол -0.75 вышел за предел 0.50 от эталона 0.00."}));
    EXPECT_EQ(TAlarmWords(",").Changes(*raised, true),
              (TLogLines{"Тревога: датчик #7 [RT40], ось X — угол 7200,00 вышел за предел 5400,00 от эталона 900,00.",
                         "Тревога: датчик #7 [RT40], ось Y — угол -2700,00 вышел за предел 1800,00 от эталона 0,00."}));

    alarms.Feed(Reading("RT40", 7, 0, 0, crNoAnswer, crNoAnswer));
    const auto silent = alarms.Feed(Reading("RT40", 7, 0, 0, crNoAnswer, crNoAnswer));
    EXPECT_EQ(TAlarmWords().Changes(*silent, false),
              (TLogLines{"Тревога: датчик #7 [RT40] не отвечает (циклов опроса без ответа подряд: 2)."}));
    EXPECT_EQ(AlarmCode(silent->fStep.fState), "NOANSWER");

    // The answer clears "no answer" first, then the axes back inside.
    const auto back = alarms.Feed(Reading("RT40", 7, 0.25, 0.0));
    EXPECT_EQ(
        TAlarmWords().Changes(*back, false),
        (TLogLines{"Тревога снята: датчик #7 [RT40] снова отвечает.",
                   "Тревога снята: датчик #7 [RT40], ось X — угол 0.25 вернулся в предел 1.50 от эталона 0.25.",
                   "Тревога снята: датчик #7 [RT40], ось Y — угол 0.00 вернулся в предел 0.50 от эталона 0.00."}));
    EXPECT_EQ(TAlarmWords().Acknowledged(), TLogLines{"Тревоги квитированы."});
}

}  // namespace
