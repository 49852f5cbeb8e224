// read's tilt alarm: the limits every sensor read is watched with, checked
// as every other option is (cli_options.cpp hands these options here). All
// in degrees, whatever --units the readings are printed in. Without a limit
// nothing is watched, and read writes exactly what it writes without alarms.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "tilt_alarm.h"

struct TAlarmOptions {
    std::optional<double> fLimitX;      // --limit-x
    std::optional<double> fLimitY;      // --limit-y
    std::optional<double> fHysteresis;  // --hysteresis, both axes; none: a tenth of each limit
    double fReferenceX = 0.0;           // --reference X,Y
    double fReferenceY = 0.0;
    int fDwell = kDefaultAlarmDwell;               // --dwell
    int fNoAnswerCycles = kDefaultNoAnswerCycles;  // --no-answer

    // A limit was given: the sensors are watched.
    bool Enabled() const { return fLimitX.has_value() || fLimitY.has_value(); }
    TTiltAlarmSetting Setting() const;
};

// --limit-x, --limit-y, --hysteresis, --dwell, --reference, --no-answer.
bool IsAlarmOption(std::string_view aName);
// Stores one of them into aOptions; throws TUsageError (of read) for a value
// that is no number.
void TakeAlarmOption(TAlarmOptions& aOptions, std::string_view aName, std::string_view aValue);
// Once every option is read: the others need a limit, and the setting they
// make together must pass CheckAlarmSetting. aGiven tells whether an option
// was on the command line.
void CheckAlarmOptions(const TAlarmOptions& aOptions, const std::function<bool(std::string_view)>& aGiven);
