// The tilt alarms' settings among the window's stored settings (the store
// OpenSettings opens): an array "Alarms", one entry per watched sensor with
// its family, address and limits in degrees. With no sensor watched the
// store holds no "Alarms" at all.
#pragma once

#include <vector>

#include "sensor_alarms.h"

class QSettings;

struct TStoredAlarm {
    TAlarmSensor fSensor;
    TTiltAlarmSetting fSetting;
};

// The stored alarms that may be used; an entry with a value that does not
// parse, an address out of range or a setting CheckAlarmSetting refuses is
// left out.
std::vector<TStoredAlarm> ReadAlarmSettings(QSettings& aStore);
// Replaces the stored alarms with aAlarms' settings (removes them when it
// watches none).
void WriteAlarmSettings(QSettings& aStore, const TSensorAlarms& aAlarms);
