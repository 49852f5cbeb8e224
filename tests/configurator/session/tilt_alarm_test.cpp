// The tilt alarm as one table: a setting and a run of poll cycles, each with
// the three alarms expected after it; every change a step reports must be
// exactly the alarms that step raised or cleared.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tilt_alarm.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::nullopt_t kLost = std::nullopt;

// A poll cycle, or the operator's acknowledgement; then the alarms X, Y and
// "no answer" expected after it, one letter each: 'A' active (and latched),
// 'l' latched only, '.' neither.
struct TStep {
    std::optional<double> fAngleX;
    std::optional<double> fAngleY;
    const char* fExpected;
    bool fAcknowledge = false;
};

TStep Failed(const char* aExpected) { return {kLost, kLost, aExpected}; }
TStep Acknowledged(const char* aExpected) { return {kLost, kLost, aExpected, true}; }

struct TAlarmCase {
    const char* fName;
    TTiltAlarmSetting fSetting;
    std::vector<TStep> fSteps;
};

TAxisAlarmSetting Limit(double aLimit, double aReference = 0.0, std::optional<double> aHysteresis = {}) {
    return {aLimit, aReference, aHysteresis};
}

const TAlarmCase kCases[] = {
    {"X within 5 (hysteresis a tenth: clears below 4.5); Y has no limit",
     {Limit(5), {}, 1, 3},
     {{4.9, 90, "..."},
      {5.0, 90, "..."},  // exactly L is not over it
      {-5.0, 90, "..."},
      {5.1, 90, "A.."},
      {4.8, 90, "A.."},  // the band keeps the alarm
      {4.5, 90, "A.."},  // exactly L - H is still the band
      {-4.4, 90, "l.."},
      Acknowledged("..."),
      {-6, 90, "A.."},
      Acknowledged("A.."),  // an active alarm stays latched
      {0, 90, "l.."},
      {1, -90, "l.."},
      Acknowledged("...")}},

    {"X within 2, hysteresis 0.5, dwell 3",
     {Limit(2, 0, 0.5), {}, 3, 3},
     {{2.5, 0, "..."},
      {-2.5, 0, "..."},
      {1.75, 0, "..."},  // the band breaks the run
      {2.5, 0, "..."},
      {2.5, 0, "..."},
      {kLost, 0, "..."},  // failed readings neither count in the run...
      {kNaN, 0, "..."},
      {-2.5, 0, "A.."},  // ...nor break it
      {0, 0, "A.."},
      {1.0, 0, "A.."},
      {1.5, 0, "A.."},  // exactly L - H: the band again
      {0, 0, "A.."},
      {0, 0, "A.."},
      {kLost, 0, "A.."},
      {-1.25, 0, "l.."}}},

    {"Y within 1 around 10, hysteresis 0.25; X has no limit",
     {{}, Limit(1, 10, 0.25), 1, 3},
     {{0, 10.5, "..."},
      {0, 11, "..."},   // |11 - 10| is exactly L
      {0, 0.5, ".A."},  // small, but far from the reference
      {0, kNaN, ".A."},
      {0, kInf, ".A."},
      {0, 9.25, ".A."},  // exactly L - H
      {0, 9.5, ".l."},
      {0, -kInf, ".l."},
      {0, kNaN, ".l."}}},

    {"no answer after 3 failed cycles; the axes keep their state meanwhile",
     {Limit(5), Limit(5), 1, 3},
     {{6, 0, "A.."},
      Failed("A.."),
      {kNaN, kInf, "A.."},  // nothing usable is a failed cycle too
      Failed("A.A"),
      Failed("A.A"),
      {kLost, 0, "A.l"},  // one good reading clears it
      Failed("A.l"),
      Failed("A.l"),
      {0, kLost, "l.l"},  // a cycle with one good reading restarts the count
      Failed("l.l"),
      Failed("l.l"),
      Failed("l.A"),
      Acknowledged("..A"),
      {0, 0, "..l"},
      Acknowledged("...")}},

    {"no answer after a single failed cycle",
     {Limit(5), Limit(5), 1, 1},
     {Failed("..A"), {0, 9, ".Al"}, Failed(".AA")}},
};

std::string Letters(const TTiltAlarmState& aState) {
    std::string letters;
    for (const TAlarmFlags& flags : {aState.fAngleX, aState.fAngleY, aState.fNoAnswer})
        letters += flags.fActive ? (flags.fLatched ? 'A' : '?') : (flags.fLatched ? 'l' : '.');
    return letters;
}

// The changes a cycle from aBefore to aAfter must report, in their order.
void ExpectChanges(const TTiltAlarmSetting& aSetting, const TStep& aStep, const TTiltAlarmState& aBefore,
                   const TTiltAlarmStep& aResult) {
    struct TExpected {
        TTiltAlarmKind fAlarm;
        bool fBefore;
        bool fAfter;
    };
    const TExpected alarms[] = {
        {takNoAnswer, aBefore.fNoAnswer.fActive, aResult.fState.fNoAnswer.fActive},
        {takAngleX, aBefore.fAngleX.fActive, aResult.fState.fAngleX.fActive},
        {takAngleY, aBefore.fAngleY.fActive, aResult.fState.fAngleY.fActive},
    };
    std::size_t next = 0;
    for (const TExpected& alarm : alarms) {
        if (alarm.fBefore == alarm.fAfter) continue;
        ASSERT_LT(next, aResult.fChanges.size()) << "no change reported for alarm " << int(alarm.fAlarm);
        const TTiltAlarmChange& change = aResult.fChanges[next++];
        EXPECT_EQ(change.fAlarm, alarm.fAlarm);
        EXPECT_EQ(change.fRaised, alarm.fAfter);
        if (alarm.fAlarm == takNoAnswer) {
            EXPECT_EQ(change.fLimit, double(aSetting.fNoAnswerCycles));
            if (change.fRaised)
                EXPECT_EQ(change.fValue, double(aSetting.fNoAnswerCycles));
            else
                EXPECT_GE(change.fValue, double(aSetting.fNoAnswerCycles));
            continue;
        }
        const bool x = alarm.fAlarm == takAngleX;
        const TAxisAlarmSetting& axis = x ? aSetting.fX : aSetting.fY;
        const std::optional<double>& angle = x ? aStep.fAngleX : aStep.fAngleY;
        ASSERT_TRUE(angle.has_value());
        EXPECT_EQ(change.fValue, *angle);
        EXPECT_EQ(change.fReference, axis.fReference);
        EXPECT_EQ(change.fLimit, axis.fLimit.value_or(kNaN));
    }
    EXPECT_EQ(next, aResult.fChanges.size()) << "changes reported that the state does not show";
}

TEST(TiltAlarm, EachCaseStepByStep) {
    for (const TAlarmCase& testCase : kCases) {
        SCOPED_TRACE(testCase.fName);
        TTiltAlarm alarm;
        ASSERT_EQ(alarm.Set(testCase.fSetting), asfNone);
        for (std::size_t i = 0; i < testCase.fSteps.size(); ++i) {
            const TStep& step = testCase.fSteps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const TTiltAlarmState before = alarm.State();
            if (step.fAcknowledge) {
                alarm.Acknowledge();
            } else {
                const TTiltAlarmStep result = alarm.Feed({step.fAngleX, step.fAngleY});
                EXPECT_EQ(result.fState, alarm.State());
                ExpectChanges(testCase.fSetting, step, before, result);
            }
            EXPECT_EQ(Letters(alarm.State()), step.fExpected);
        }
    }
}

TEST(TiltAlarm, SettingValidation) {
    struct TSettingCase {
        const char* fName;
        TTiltAlarmSetting fSetting;
        TAlarmSettingFault fFault;
    };
    const TSettingCase cases[] = {
        {"the default", {}, asfNone},
        {"a limit of 0, no hysteresis", {Limit(0), Limit(0, 0, 0), 1, 1}, asfNone},
        {"hysteresis just under the limit", {Limit(1, -3, 0.999), Limit(2), 5, 10}, asfNone},
        {"negative limit", {Limit(-0.1), {}, 1, 3}, asfXLimit},
        {"limit NaN", {{}, Limit(kNaN), 1, 3}, asfYLimit},
        {"limit infinite", {Limit(kInf), {}, 1, 3}, asfXLimit},
        {"reference NaN", {Limit(1, kNaN), {}, 1, 3}, asfXReference},
        {"reference infinite, no limit", {{}, {{}, -kInf, {}}, 1, 3}, asfYReference},
        {"negative hysteresis", {Limit(1, 0, -0.5), {}, 1, 3}, asfXHysteresis},
        {"hysteresis equal to the limit", {Limit(1), Limit(1, 0, 1), 1, 3}, asfYHysteresis},
        {"hysteresis over the limit", {Limit(1, 0, 2), {}, 1, 3}, asfXHysteresis},
        {"hysteresis NaN", {{}, Limit(1, 0, kNaN), 1, 3}, asfYHysteresis},
        {"dwell 0", {Limit(1), {}, 0, 3}, asfDwell},
        {"the longest runs", {Limit(1), {}, kMaxAlarmRun, kMaxAlarmRun}, asfNone},
        {"dwell past the longest", {Limit(1), {}, kMaxAlarmRun + 1, 3}, asfDwell},
        {"no-answer cycles past the longest", {{}, {}, 1, kMaxAlarmRun + 1}, asfNoAnswerCycles},
        {"no-answer cycles 0", {Limit(1), {}, 1, 0}, asfNoAnswerCycles},
        {"no-answer cycles negative", {{}, {}, 1, -2}, asfNoAnswerCycles},
    };
    for (const TSettingCase& testCase : cases)
        EXPECT_EQ(CheckAlarmSetting(testCase.fSetting), testCase.fFault) << testCase.fName;

    // A refused setting leaves the alarm as it was.
    TTiltAlarm alarm;
    ASSERT_EQ(alarm.Set({Limit(5), {}, 1, 3}), asfNone);
    alarm.Feed({6.0, 0.0});
    EXPECT_EQ(alarm.Set({Limit(5), {}, 0, 3}), asfDwell);
    EXPECT_EQ(alarm.Setting().fDwell, 1);
    EXPECT_EQ(Letters(alarm.State()), "A..");
    // A taken one starts afresh.
    EXPECT_EQ(alarm.Set({Limit(7), {}, 1, 3}), asfNone);
    EXPECT_EQ(Letters(alarm.State()), "...");
}

}  // namespace
