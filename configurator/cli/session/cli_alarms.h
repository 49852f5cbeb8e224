// The tilt alarms of a read run: every sensor read is watched with the one
// setting of the command line from its first reading on (TSensorAlarms),
// each reading gives the alarm's code for its row and the log's lines for
// what it raised or cleared (TAlarmWords, with a dot, in the units the
// readings are printed in). Without a limit nothing is watched and nothing
// changes: no column, no line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "alarm_options.h"
#include "alarm_words.h"
#include "record_writer.h"
#include "sensor_alarms.h"

// What one reading did to its sensor's alarm.
struct TCliAlarmStep {
    std::string fCode;  // AlarmCode of the state after it: "X", "Y", "XY", "NOANSWER" or ""
    TLogLines fLines;   // a line per alarm raised or cleared
};

class TCliAlarms {
public:
    // aLanguage: that of the alarms' lines.
    TCliAlarms(const TAlarmOptions& aOptions, TUiLanguage aLanguage)
        : fEnabled(aOptions.Enabled()), fSetting(aOptions.Setting()), fWords(".", aLanguage) {}

    bool Enabled() const { return fEnabled; }
    // The reading's step; none without a limit. aArcSeconds: the lines'
    // angles in seconds of arc.
    std::optional<TCliAlarmStep> Feed(const TPollReading& aReading, bool aArcSeconds);
    // Whether any alarm was raised in the run.
    bool AnyRaised() const { return fAlarms.AnyRaised(); }

private:
    bool fEnabled;
    TTiltAlarmSetting fSetting;
    TSensorAlarms fAlarms;
    TAlarmWords fWords;
};

// The read's columns, with alarm last when aAlarm. The result before it then
// has the width of its longest text, so that the alarms line up in text.
std::vector<TColumn> ReadColumns(std::size_t aDriverWidth, bool aAlarm);
// A reading's values (ReadingValues), with the alarm's code last when there
// is a step.
std::vector<TFieldValue> ReadValues(const std::string& aTime, const TPollReading& aReading, bool aArcSeconds,
                                    const std::optional<TCliAlarmStep>& aStep);
