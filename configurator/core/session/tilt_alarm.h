// The tilt alarm of one sensor: each axis alarms when its angle leaves a band
// around a reference and stays out for a number of readings, and the sensor
// alarms when it stops answering. Each alarm is also latched until the
// operator acknowledges it. Plain state, fed one poll cycle at a time; each
// step says what changed, so that a client can write its log lines without
// keeping state of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// One axis's limits, in degrees.
struct TAxisAlarmSetting {
    std::optional<double> fLimit;       // L >= 0 around the reference; none: the axis never alarms
    double fReference = 0.0;            // R; 0: the limit is on the absolute angle
    std::optional<double> fHysteresis;  // H, 0 <= H < L; none: a tenth of the limit

    // The hysteresis in use: the one set, else a tenth of the limit.
    double Hysteresis() const { return fHysteresis ? *fHysteresis : fLimit.value_or(0.0) / 10.0; }
};

// The runs a setting counts, N readings in a row and M failed cycles in a
// row, each kMinAlarmRun ... kMaxAlarmRun: a million readings a second
// apart are eleven days, far longer than any site waits. Both clients and
// the stored settings take these bounds from here, through
// CheckAlarmSetting.
inline constexpr int kMinAlarmRun = 1;
inline constexpr int kMaxAlarmRun = 1000000;
// A new setting's N and M.
inline constexpr int kDefaultAlarmDwell = 1;
inline constexpr int kDefaultNoAnswerCycles = 3;

// The alarm's setting for one sensor.
struct TTiltAlarmSetting {
    TAxisAlarmSetting fX;
    TAxisAlarmSetting fY;
    int fDwell = kDefaultAlarmDwell;               // N: readings in a row that raise or clear an axis's alarm
    int fNoAnswerCycles = kDefaultNoAnswerCycles;  // M: failed poll cycles in a row that raise "no answer"
};

// The field of a setting that is wrong; asfNone when it may be used.
enum TAlarmSettingFault : std::uint8_t {
    asfNone,
    asfXLimit,       // negative or not a number
    asfXReference,   // not a number
    asfXHysteresis,  // negative, not a number, or not below a positive limit
    asfYLimit,
    asfYReference,
    asfYHysteresis,
    asfDwell,  // outside kMinAlarmRun ... kMaxAlarmRun
    asfNoAnswerCycles,
};

// Whether aSetting may be used, else its first wrong field. Infinite numbers
// are refused as NaN is: a limit at infinity is an absent limit said badly,
// and a reference at infinity would make every |value - R| meaningless.
TAlarmSettingFault CheckAlarmSetting(const TTiltAlarmSetting& aSetting);

// The three alarms of a sensor.
enum TTiltAlarmKind : std::uint8_t {
    takAngleX,
    takAngleY,
    takNoAnswer,
};

struct TAlarmFlags {
    bool fActive = false;   // in alarm now
    bool fLatched = false;  // in alarm at some time since the last acknowledgement (or now)

    bool operator==(const TAlarmFlags&) const = default;
};

struct TTiltAlarmState {
    TAlarmFlags fAngleX;
    TAlarmFlags fAngleY;
    TAlarmFlags fNoAnswer;

    bool operator==(const TTiltAlarmState&) const = default;
};

// An alarm raised or cleared by a poll cycle.
struct TTiltAlarmChange {
    TTiltAlarmKind fAlarm = takAngleX;
    bool fRaised = false;  // false: cleared
    // An axis: the angle read, the reference and the limit. No answer: the
    // failed cycles in a row (at clearing, the run that ended), 0 and M.
    double fValue = 0.0;
    double fReference = 0.0;
    double fLimit = 0.0;
};

// One poll cycle as the alarm reads it: each axis's angle in degrees, none
// where its reading failed. A NaN or infinite angle is a failed reading too.
struct TTiltCycle {
    std::optional<double> fAngleX;
    std::optional<double> fAngleY;
};

// The state after a cycle and what the cycle changed: "no answer" first
// (it clears at the same reading that may raise an axis), then X, then Y.
struct TTiltAlarmStep {
    TTiltAlarmState fState;
    std::vector<TTiltAlarmChange> fChanges;
};

class TTiltAlarm {
public:
    // No limits: only "no answer" can alarm, after 3 failed cycles.
    TTiltAlarm() = default;

    // Takes aSetting and starts afresh (no alarm, nothing latched, no runs
    // counted), since readings counted against other limits say nothing
    // about the new ones. A setting CheckAlarmSetting refuses is not taken:
    // its fault is returned and the alarm keeps the setting and state it had.
    TAlarmSettingFault Set(const TTiltAlarmSetting& aSetting);
    const TTiltAlarmSetting& Setting() const { return fSetting; }

    TTiltAlarmStep Feed(const TTiltCycle& aCycle);
    // Clears the latches of alarms no longer active.
    void Acknowledge();

    const TTiltAlarmState& State() const { return fState; }

private:
    // The runs of one axis's readings, over and under the band.
    struct TAxisRuns {
        int fOver = 0;
        int fUnder = 0;
    };

    void FeedAxis(TTiltAlarmKind aAlarm, const TAxisAlarmSetting& aSetting, const std::optional<double>& aAngle,
                  TAlarmFlags& aFlags, TAxisRuns& aRuns, std::vector<TTiltAlarmChange>& aChanges) const;

    TTiltAlarmSetting fSetting;
    TTiltAlarmState fState;
    TAxisRuns fRunsX;
    TAxisRuns fRunsY;
    int fFailedCycles = 0;
};
