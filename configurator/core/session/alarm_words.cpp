#include "alarm_words.h"

#include "line_constants.h"
#include "line_format.h"
#include "line_messages.h"

namespace lm = line_messages;

TLogLines TAlarmWords::Changes(const TSensorAlarmStep& aStep, bool aArcSeconds) const {
    const double scale = aArcSeconds ? kArcSecondsPerDegree : 1.0;
    const int address = aStep.fSensor.fAddress;
    const std::string& family = aStep.fSensor.fFamily;
    TLogLines lines;
    for (const TTiltAlarmChange& change : aStep.fStep.fChanges) {
        if (change.fAlarm == takNoAnswer) {
            lines.push_back(change.fRaised ? FormatLine(LineText(lm::kNoAnswerRaised, fLanguage),
                                                        {address, family, int(change.fValue)}, fDecimalPoint)
                                           : FormatLine(LineText(lm::kNoAnswerCleared, fLanguage), {address, family},
                                                        fDecimalPoint));
            continue;
        }
        const char* axis = change.fAlarm == takAngleX ? "X" : "Y";
        lines.push_back(
            FormatLine(LineText(change.fRaised ? lm::kAlarmRaised : lm::kAlarmCleared, fLanguage),
                       {address, family, axis, change.fValue * scale, change.fLimit * scale, change.fReference * scale},
                       fDecimalPoint));
    }
    return lines;
}

TLogLines TAlarmWords::Acknowledged() const { return {LineText(lm::kAlarmsAcknowledged, fLanguage)}; }
