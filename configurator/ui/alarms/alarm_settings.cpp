#include "alarm_settings.h"

#include <QLocale>
#include <QSettings>
#include <QString>

#include <optional>
#include <utility>

#include "line_constants.h"
#include "text_format.h"

namespace {

const QString kAlarms = QStringLiteral("Alarms");
const QString kFamily = QStringLiteral("Family");
const QString kAddress = QStringLiteral("Address");
const QString kDwell = QStringLiteral("Dwell");
const QString kNoAnswerCycles = QStringLiteral("NoAnswerCycles");

// The keys of one axis: "LimitX", "ReferenceX", "HysteresisX" and those of Y.
QString AxisKey(const char* aName, char aAxis) { return QString::fromLatin1(aName) + QLatin1Char(aAxis); }

// A number kept as text in the C locale, the same in an INI file and in the
// registry; none when the key is missing. False when it is there but no
// number.
bool ReadNumber(const QSettings& aStore, const QString& aKey, std::optional<double>& aValue) {
    aValue.reset();
    if (!aStore.contains(aKey)) return true;
    bool parsed = false;
    const double value = QLocale::c().toDouble(aStore.value(aKey).toString().trimmed(), &parsed);
    if (parsed) aValue = value;
    return parsed;
}

void WriteNumber(QSettings& aStore, const QString& aKey, const std::optional<double>& aValue) {
    if (aValue) aStore.setValue(aKey, QLocale::c().toString(*aValue, 'g', QLocale::FloatingPointShortest));
}

bool ReadAxis(const QSettings& aStore, char aAxis, TAxisAlarmSetting& aSetting) {
    std::optional<double> reference;
    const bool read = ReadNumber(aStore, AxisKey("Limit", aAxis), aSetting.fLimit) &&
                      ReadNumber(aStore, AxisKey("Reference", aAxis), reference) &&
                      ReadNumber(aStore, AxisKey("Hysteresis", aAxis), aSetting.fHysteresis);
    aSetting.fReference = reference.value_or(0.0);
    return read;
}

void WriteAxis(QSettings& aStore, char aAxis, const TAxisAlarmSetting& aSetting) {
    WriteNumber(aStore, AxisKey("Limit", aAxis), aSetting.fLimit);
    WriteNumber(aStore, AxisKey("Reference", aAxis), aSetting.fReference);
    WriteNumber(aStore, AxisKey("Hysteresis", aAxis), aSetting.fHysteresis);
}

std::optional<TStoredAlarm> ReadEntry(const QSettings& aStore) {
    TStoredAlarm alarm;
    alarm.fSensor.fFamily = aStore.value(kFamily).toString().toStdString();
    const std::optional<std::int32_t> address = ParseInt32(aStore.value(kAddress).toString());
    const std::optional<std::int32_t> dwell = ParseInt32(aStore.value(kDwell).toString());
    const std::optional<std::int32_t> noAnswer = ParseInt32(aStore.value(kNoAnswerCycles).toString());
    if (alarm.fSensor.fFamily.empty() || !address || *address < 0 || *address > kMaxSensorAddress || !dwell ||
        !noAnswer)
        return std::nullopt;
    alarm.fSensor.fAddress = static_cast<std::uint8_t>(*address);
    alarm.fSetting.fDwell = *dwell;
    alarm.fSetting.fNoAnswerCycles = *noAnswer;
    if (!ReadAxis(aStore, 'X', alarm.fSetting.fX) || !ReadAxis(aStore, 'Y', alarm.fSetting.fY) ||
        CheckAlarmSetting(alarm.fSetting) != asfNone)
        return std::nullopt;
    return alarm;
}

}  // namespace

std::vector<TStoredAlarm> ReadAlarmSettings(QSettings& aStore) {
    std::vector<TStoredAlarm> alarms;
    const int count = aStore.beginReadArray(kAlarms);
    for (int index = 0; index < count; ++index) {
        aStore.setArrayIndex(index);
        if (std::optional<TStoredAlarm> alarm = ReadEntry(aStore)) alarms.push_back(std::move(*alarm));
    }
    aStore.endArray();
    return alarms;
}

void WriteAlarmSettings(QSettings& aStore, const TSensorAlarms& aAlarms) {
    aStore.remove(kAlarms);
    const std::vector<TAlarmSensor> watched = aAlarms.Watched();
    if (!watched.empty()) {
        aStore.beginWriteArray(kAlarms, static_cast<int>(watched.size()));
        for (std::size_t index = 0; index < watched.size(); ++index) {
            const TAlarmSensor& sensor = watched[index];
            const TTiltAlarmSetting& setting = *aAlarms.Setting(sensor);
            aStore.setArrayIndex(static_cast<int>(index));
            aStore.setValue(kFamily, QString::fromStdString(sensor.fFamily));
            aStore.setValue(kAddress, static_cast<int>(sensor.fAddress));
            WriteAxis(aStore, 'X', setting.fX);
            WriteAxis(aStore, 'Y', setting.fY);
            aStore.setValue(kDwell, setting.fDwell);
            aStore.setValue(kNoAnswerCycles, setting.fNoAnswerCycles);
        }
        aStore.endArray();
    }
    aStore.sync();
}
