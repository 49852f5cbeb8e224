/*
 * Joins the alarm watch to a read's output: Feed turns a reading into an alarm code and log lines,
 * while ReadColumns and ReadValues extend the table's columns and a row by the same last field.
 */
#include "cli_alarms.h"

#include <algorithm>

#include "command_result.h"
#include "data_text.h"
#include "reading_recorder.h"

std::optional<TCliAlarmStep> TCliAlarms::Feed(const TPollReading& aReading, bool aArcSeconds) {
    if (!fEnabled) return std::nullopt;
    const TAlarmSensor sensor = AlarmSensorOf(aReading.fSensor);
    // The options were checked: the setting is taken.
    if (fAlarms.Setting(sensor) == nullptr) fAlarms.Set(sensor, fSetting);
    const std::optional<TSensorAlarmStep> step = fAlarms.Feed(aReading);
    // Nothing raised or cleared to tell: an empty step, not nullopt, so the row still gets its
    // alarm field.
    if (!step) return TCliAlarmStep{};
    return TCliAlarmStep{AlarmCode(step->fStep.fState), fWords.Changes(*step, aArcSeconds)};
}

std::vector<TColumn> ReadColumns(std::size_t aDriverWidth, bool aAlarm) {
    std::vector<TColumn> columns = ReadingColumns(aDriverWidth);
    if (!aAlarm) return columns;
    std::size_t resultWidth = 0;
    for (const char* text : CommandResultText) resultWidth = std::max(resultWidth, TextWidth(text));
    columns.back().fWidth = resultWidth;
    columns.push_back({"alarm", 0});
    return columns;
}

std::vector<TFieldValue> ReadValues(const std::string& aTime, const TPollReading& aReading, bool aArcSeconds,
                                    const std::optional<TCliAlarmStep>& aStep) {
    std::vector<TFieldValue> values = ReadingValues(aTime, aReading, aArcSeconds);
    // Tests the step, not its code: an empty code still fills the column.
    if (aStep) values.emplace_back(aStep->fCode);
    return values;
}
