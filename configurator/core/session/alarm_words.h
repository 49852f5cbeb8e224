// The log's words for the tilt alarms: the lines a reading's raised and
// cleared alarms give, the same in the window and in tarvel-cli.
#pragma once

#include <string>

#include "line_words.h"
#include "sensor_alarms.h"

class TAlarmWords {
public:
    // aDecimalPoint and aLanguage: as for TLineWords.
    explicit TAlarmWords(std::string aDecimalPoint = ".", TUiLanguage aLanguage = TUiLanguage::ru)
        : fDecimalPoint(std::move(aDecimalPoint)), fLanguage(aLanguage) {}

    // A line per alarm the step raised or cleared, in its order; the angles,
    // limits and references in seconds of arc when aArcSeconds (degrees
    // otherwise), as the reading's own lines show them.
    TLogLines Changes(const TSensorAlarmStep& aStep, bool aArcSeconds) const;
    TLogLines Acknowledged() const;

private:
    std::string fDecimalPoint;
    TUiLanguage fLanguage;
};
