#include "sensor_alarms.h"

#include <algorithm>

TAlarmSettingFault TSensorAlarms::Set(const TAlarmSensor& aSensor, const TTiltAlarmSetting& aSetting) {
    TTiltAlarm alarm;
    const TAlarmSettingFault fault = alarm.Set(aSetting);
    if (fault == asfNone) fAlarms.insert_or_assign(aSensor, std::move(alarm));
    return fault;
}

const TTiltAlarmSetting* TSensorAlarms::Setting(const TAlarmSensor& aSensor) const {
    const auto found = fAlarms.find(aSensor);
    return found == fAlarms.end() ? nullptr : &found->second.Setting();
}

std::optional<TTiltAlarmState> TSensorAlarms::State(const TAlarmSensor& aSensor) const {
    const auto found = fAlarms.find(aSensor);
    if (found == fAlarms.end()) return std::nullopt;
    return found->second.State();
}

std::vector<TAlarmSensor> TSensorAlarms::Watched() const {
    std::vector<TAlarmSensor> sensors;
    for (const auto& [sensor, alarm] : fAlarms) sensors.push_back(sensor);
    return sensors;
}

std::optional<TSensorAlarmStep> TSensorAlarms::Feed(const TPollReading& aReading) {
    const TAlarmSensor sensor = AlarmSensorOf(aReading.fSensor);
    const auto found = fAlarms.find(sensor);
    if (found == fAlarms.end()) return std::nullopt;
    TSensorAlarmStep step{sensor, found->second.Feed(TiltCycleOf(aReading))};
    fAnyRaised = fAnyRaised || std::any_of(step.fStep.fChanges.begin(), step.fStep.fChanges.end(),
                                           [](const TTiltAlarmChange& aChange) { return aChange.fRaised; });
    return step;
}

void TSensorAlarms::Acknowledge() {
    for (auto& [sensor, alarm] : fAlarms) alarm.Acknowledge();
}

bool TSensorAlarms::AnyActive() const {
    return std::any_of(fAlarms.begin(), fAlarms.end(), [](const auto& aEntry) {
        const TTiltAlarmState& state = aEntry.second.State();
        return state.fAngleX.fActive || state.fAngleY.fActive || state.fNoAnswer.fActive;
    });
}

bool TSensorAlarms::AnyLatched() const {
    return std::any_of(fAlarms.begin(), fAlarms.end(), [](const auto& aEntry) {
        const TTiltAlarmState& state = aEntry.second.State();
        return state.fAngleX.fLatched || state.fAngleY.fLatched || state.fNoAnswer.fLatched;
    });
}

TTiltCycle TiltCycleOf(const TPollReading& aReading) {
    TTiltCycle cycle;
    if (aReading.fResultX == crOK) cycle.fAngleX = aReading.fAngleX;
    if (aReading.fResultY == crOK) cycle.fAngleY = aReading.fAngleY;
    return cycle;
}

std::string AlarmCode(const TTiltAlarmState& aState) {
    if (aState.fNoAnswer.fActive) return "NOANSWER";
    std::string code;
    if (aState.fAngleX.fActive) code += 'X';
    if (aState.fAngleY.fActive) code += 'Y';
    return code;
}
