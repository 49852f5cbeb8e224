// The tilt alarms' settings among the window's stored settings: written in
// degrees, read back at start-up, a stored entry that makes no sense left
// out, and nothing left behind once no sensor is watched.
#include <QSettings>

#include "alarm_settings.h"
#include "settings.h"
#include "ui_test_support.h"

namespace {

class AlarmSettingsTest : public TWindowTest {};

void ExpectSameSetting(const TTiltAlarmSetting* aRead, const TTiltAlarmSetting& aWritten) {
    ASSERT_NE(aRead, nullptr);
    for (const auto& [read, written] : {std::pair{aRead->fX, aWritten.fX}, std::pair{aRead->fY, aWritten.fY}}) {
        EXPECT_EQ(read.fLimit, written.fLimit);
        EXPECT_EQ(read.fReference, written.fReference);
        EXPECT_EQ(read.fHysteresis, written.fHysteresis);
    }
    EXPECT_EQ(aRead->fDwell, aWritten.fDwell);
    EXPECT_EQ(aRead->fNoAnswerCycles, aWritten.fNoAnswerCycles);
}

}  // namespace

TEST_F(AlarmSettingsTest, StoredAlarmsAreWatchedFromStartUpAndLeaveNothingOnceRemoved) {
    // A family name with a slash and a limit no short decimal text keeps.
    const TAlarmSensor rt40{"Инклинометр цифровой ВЕКТ РТ40", 3};
    const TAlarmSensor other{"Инклинометр / опытный", 255};
    const TTiltAlarmSetting rt40Setting{{0.25, 0.1, 0.05}, {std::nullopt, -2.0, std::nullopt}, 2, 5};
    const TTiltAlarmSetting otherSetting{{}, {1.0 / 3600.0 / 7.0, -3.3, std::nullopt}, 1, 3};
    TSensorAlarms written;
    ASSERT_EQ(written.Set(rt40, rt40Setting), asfNone);
    ASSERT_EQ(written.Set(other, otherSetting), asfNone);
    WriteAlarmSettings(*OpenSettings(), written);
    {
        // Two more entries, one whose limit is no number, one whose dwell is
        // past the longest run: left out.
        QSettings store(SettingsFile(), QSettings::IniFormat);
        store.setValue("Alarms/size", 4);
        store.setValue("Alarms/3/Family", QStringLiteral("Инклинометр цифровой ВЕКТ. ЗЛТ"));
        store.setValue("Alarms/3/Address", 7);
        store.setValue("Alarms/3/LimitX", QStringLiteral("один"));
        store.setValue("Alarms/3/Dwell", 1);
        store.setValue("Alarms/3/NoAnswerCycles", 3);
        store.setValue("Alarms/4/Family", QStringLiteral("Инклинометр цифровой ВЕКТ. ЗЛТ"));
        store.setValue("Alarms/4/Address", 8);
        store.setValue("Alarms/4/LimitX", 1);
        store.setValue("Alarms/4/Dwell", kMaxAlarmRun + 1);
        store.setValue("Alarms/4/NoAnswerCycles", 3);
    }

    ShowForm();
    EXPECT_EQ(fForm->Alarms().Watched(), std::vector<TAlarmSensor>({other, rt40}));
    ExpectSameSetting(fForm->Alarms().Setting(rt40), rt40Setting);
    ExpectSameSetting(fForm->Alarms().Setting(other), otherSetting);

    WriteAlarmSettings(*OpenSettings(), TSensorAlarms{});
    EXPECT_FALSE(QSettings(SettingsFile(), QSettings::IniFormat).childGroups().contains("Alarms"));
}
