#include "tilt_alarm.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

TAlarmSettingFault CheckAxis(const TAxisAlarmSetting& aAxis, TAlarmSettingFault aLimitFault,
                             TAlarmSettingFault aReferenceFault, TAlarmSettingFault aHysteresisFault) {
    if (aAxis.fLimit && !(std::isfinite(*aAxis.fLimit) && *aAxis.fLimit >= 0.0)) return aLimitFault;
    if (!std::isfinite(aAxis.fReference)) return aReferenceFault;
    if (aAxis.fHysteresis) {
        const double hysteresis = *aAxis.fHysteresis;
        if (!(std::isfinite(hysteresis) && hysteresis >= 0.0)) return aHysteresisFault;
        const double limit = aAxis.fLimit.value_or(0.0);
        if (limit > 0.0 && hysteresis >= limit) return aHysteresisFault;
    }
    return asfNone;
}

}  // namespace

TAlarmSettingFault CheckAlarmSetting(const TTiltAlarmSetting& aSetting) {
    if (const auto fault = CheckAxis(aSetting.fX, asfXLimit, asfXReference, asfXHysteresis); fault != asfNone)
        return fault;
    if (const auto fault = CheckAxis(aSetting.fY, asfYLimit, asfYReference, asfYHysteresis); fault != asfNone)
        return fault;
    const auto run = [](int aRun) { return aRun >= kMinAlarmRun && aRun <= kMaxAlarmRun; };
    if (!run(aSetting.fDwell)) return asfDwell;
    if (!run(aSetting.fNoAnswerCycles)) return asfNoAnswerCycles;
    return asfNone;
}

TAlarmSettingFault TTiltAlarm::Set(const TTiltAlarmSetting& aSetting) {
    const TAlarmSettingFault fault = CheckAlarmSetting(aSetting);
    if (fault != asfNone) return fault;
    fSetting = aSetting;
    fState = {};
    fRunsX = {};
    fRunsY = {};
    fFailedCycles = 0;
    return asfNone;
}

// A failed reading leaves the axis's runs as they were: it neither breaks
// nor extends them. A lost frame on a busy line says nothing about the angle;
// breaking the run would let a flaky line hold an alarm off for ever, and
// counting it would raise (or clear) on readings nobody saw.
void TTiltAlarm::FeedAxis(TTiltAlarmKind aAlarm, const TAxisAlarmSetting& aSetting, const std::optional<double>& aAngle,
                          TAlarmFlags& aFlags, TAxisRuns& aRuns, std::vector<TTiltAlarmChange>& aChanges) const {
    if (!aSetting.fLimit || !aAngle || !std::isfinite(*aAngle)) return;
    const double limit = *aSetting.fLimit;
    const double off = std::abs(*aAngle - aSetting.fReference);
    const int dwell = fSetting.fDwell;
    // The runs stop counting at the dwell, so that a long run cannot overflow.
    if (off > limit) {
        aRuns.fOver = std::min(aRuns.fOver + 1, dwell);
        aRuns.fUnder = 0;
    } else if (off < limit - aSetting.Hysteresis()) {
        aRuns.fUnder = std::min(aRuns.fUnder + 1, dwell);
        aRuns.fOver = 0;
    } else {
        // In the band the alarm keeps its state, and neither run goes on.
        aRuns = {};
        return;
    }
    const bool raise = !aFlags.fActive && aRuns.fOver >= dwell;
    const bool clear = aFlags.fActive && aRuns.fUnder >= dwell;
    if (!raise && !clear) return;
    aFlags.fActive = raise;
    aFlags.fLatched = aFlags.fLatched || raise;
    aChanges.push_back({aAlarm, raise, *aAngle, aSetting.fReference, limit});
}

TTiltAlarmStep TTiltAlarm::Feed(const TTiltCycle& aCycle) {
    TTiltAlarmStep step;
    const auto good = [](const std::optional<double>& aAngle) { return aAngle && std::isfinite(*aAngle); };
    const double cycles = fSetting.fNoAnswerCycles;
    TAlarmFlags& noAnswer = fState.fNoAnswer;
    if (good(aCycle.fAngleX) || good(aCycle.fAngleY)) {
        if (noAnswer.fActive) {
            noAnswer.fActive = false;
            step.fChanges.push_back({takNoAnswer, false, double(fFailedCycles), 0.0, cycles});
        }
        fFailedCycles = 0;
    } else {
        // Counted on past M only for the number a clearing reports.
        if (fFailedCycles < std::numeric_limits<int>::max()) ++fFailedCycles;
        if (!noAnswer.fActive && fFailedCycles >= fSetting.fNoAnswerCycles) {
            noAnswer = {true, true};
            step.fChanges.push_back({takNoAnswer, true, double(fFailedCycles), 0.0, cycles});
        }
    }
    FeedAxis(takAngleX, fSetting.fX, aCycle.fAngleX, fState.fAngleX, fRunsX, step.fChanges);
    FeedAxis(takAngleY, fSetting.fY, aCycle.fAngleY, fState.fAngleY, fRunsY, step.fChanges);
    step.fState = fState;
    return step;
}

void TTiltAlarm::Acknowledge() {
    for (TAlarmFlags* flags : {&fState.fAngleX, &fState.fAngleY, &fState.fNoAnswer}) flags->fLatched = flags->fActive;
}
