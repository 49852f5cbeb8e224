// The tilt alarms of every watched sensor on a line, for the window and
// tarvel-cli alike: a sensor is watched once it is given an alarm setting,
// keyed by its family (the driver's device name) and address, and each poll
// cycle's reading feeds its alarm. A sensor with no setting is not watched:
// its readings change nothing and it never alarms, so that a line with no
// limits set behaves as one without alarms.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "line_reports.h"
#include "tilt_alarm.h"

// A sensor as the alarms know it: its family and its address.
struct TAlarmSensor {
    std::string fFamily;
    std::uint8_t fAddress = 0;

    auto operator<=>(const TAlarmSensor&) const = default;
};

// One sensor's alarm after a reading: its state, and what the reading raised
// or cleared.
struct TSensorAlarmStep {
    TAlarmSensor fSensor;
    TTiltAlarmStep fStep;
};

class TSensorAlarms {
public:
    // Watches aSensor with aSetting, starting afresh; a setting that
    // CheckAlarmSetting refuses is not taken, and its fault is returned.
    TAlarmSettingFault Set(const TAlarmSensor& aSensor, const TTiltAlarmSetting& aSetting);
    // Stops watching aSensor.
    void Remove(const TAlarmSensor& aSensor) { fAlarms.erase(aSensor); }
    // The setting aSensor is watched with; none when it is not watched.
    const TTiltAlarmSetting* Setting(const TAlarmSensor& aSensor) const;
    // Its alarm state; none when it is not watched.
    std::optional<TTiltAlarmState> State(const TAlarmSensor& aSensor) const;
    bool Empty() const { return fAlarms.empty(); }
    std::vector<TAlarmSensor> Watched() const;

    // A poll cycle's reading: the sensor's step, none when it is not watched.
    // A result other than crOK is a failed reading of that axis.
    std::optional<TSensorAlarmStep> Feed(const TPollReading& aReading);
    // Clears the latches of every alarm no longer active.
    void Acknowledge();
    // Whether any alarm was raised since the alarms were made.
    bool AnyRaised() const { return fAnyRaised; }
    // Whether any watched sensor is in alarm now, or latched.
    bool AnyActive() const;
    bool AnyLatched() const;

private:
    std::map<TAlarmSensor, TTiltAlarm> fAlarms;
    bool fAnyRaised = false;
};

inline TAlarmSensor AlarmSensorOf(const TFoundSensor& aSensor) { return {aSensor.fDeviceName, aSensor.fAddress}; }

// The cycle as the alarm reads it: each axis's angle in degrees, none where
// its result was not crOK.
TTiltCycle TiltCycleOf(const TPollReading& aReading);

// The alarm as scripts read it: "X", "Y", "XY", "NOANSWER" or "" (none
// active). "No answer" is told alone: the axes keep the state of the last
// readings, and the news is that there are none.
std::string AlarmCode(const TTiltAlarmState& aState);
