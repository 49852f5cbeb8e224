// The enabling rules as one table: (the line's state, an action) -> allowed.
#include <gtest/gtest.h>

#include <string>

#include "line_rules.h"

namespace {

// The states the line goes through, as the rules read them.
struct TNamedState {
    const char* fName;
    TLineState fState;
};

const TNamedState kClosed{"closed", {}};
// The flags go by position: port open, close pending, searching, busy, polling. Reordering the
// members of TLineState would change what these states mean while the file still compiled.
const TNamedState kClosedBusy{"closed, opening", {false, false, false, true, false}};
const TNamedState kOpen{"open", {true, false, false, false, false}};
const TNamedState kBusy{"open, busy", {true, false, false, true, false}};
// A search sets the busy flag too, as a real one does; likewise a pending close below leaves the
// port open and the line busy.
const TNamedState kSearching{"searching", {true, false, true, true, false}};
const TNamedState kPolling{"polling", {true, false, false, false, true}};
const TNamedState kClosing{"close pending", {true, true, false, true, false}};
const TNamedState kClosingPolling{"close pending, polling", {true, true, false, true, true}};

struct TRuleCase {
    TLineAction fAction;
    // Allowed in: closed, closed busy, open, busy, searching, polling, closing, closing polling.
    bool fAllowed[8];
};

// The order here is the order of the columns in kRules. A new state needs a larger fAllowed and a
// value in each row, since the test loops over this array and would otherwise read past the row's
// end.
const TNamedState* const kStates[] = {&kClosed,    &kClosedBusy, &kOpen,    &kBusy,
                                      &kSearching, &kPolling,    &kClosing, &kClosingPolling};

// Most columns differ in small ways worth keeping: reading the zero mode is allowed on a busy line
// but not while polling, while the other sensor settings need the line open and idle. Choosing a
// driver is refused during a search alone.
const TRuleCase kRules[] = {
    //                    closed closedBusy open  busy   search polling closing closingPolling
    {laOpenPort, {true, false, false, false, false, false, false, false}},
    {laClosePort, {false, false, true, true, true, true, false, false}},
    {laChooseDriver, {true, true, true, true, false, true, true, true}},
    {laSearchStart, {false, false, true, false, false, false, false, false}},
    {laSearchStop, {false, false, false, false, true, false, false, false}},
    {laQuickSearch, {false, false, true, false, false, false, false, false}},
    {laSetAddress, {false, false, true, false, false, false, false, false}},
    {laSensorControls, {false, false, true, false, false, true, false, false}},
    {laSensorSetting, {false, false, true, false, false, false, false, false}},
    {laReadZeroMode, {false, false, true, true, false, false, false, false}},
    {laPoll, {false, false, true, true, true, true, false, false}},
};

TEST(LineRules, EachActionInEachState) {
    for (const TRuleCase& rule : kRules) {
        for (std::size_t i = 0; i < std::size(kStates); ++i) {
            // The inputs are left to their default, which must hold nothing back, or the rows
            // would fail for a reason that is not the state.
            EXPECT_EQ(LineActionAllowed(kStates[i]->fState, rule.fAction), rule.fAllowed[i])
                << "action " << int(rule.fAction) << " in state \"" << kStates[i]->fName << "\"";
        }
    }
}

// What the controls add, in the one state where everything else allows it.
TEST(LineRules, InputsHoldActionsBack) {
    struct TInputCase {
        TLineAction fAction;
        TActionInputs fInputs;
        bool fAllowed;
    };
    // All inputs at their defaults. A const object declared this way compiles because the members
    // have default values; each set below changes one of them, so a refusal points to that one
    // input.
    const TActionInputs all;
    const TActionInputs noSensor{.fSensorSelected = false};
    const TActionInputs badNumbers{.fNumbersValid = false};
    const TActionInputs settingsOff{.fSettingsOn = false};
    const TActionInputs lacking{.fFamilyHasIt = false};
    // The true rows matter as much as the false ones: they pin what an action does not depend on.
    // Setting an address needs a sensor and valid numbers but not fSettingsOn; a sensor setting
    // needs fSettingsOn but not valid numbers.
    const TInputCase cases[] = {
        {laSearchStart, badNumbers, false},
        {laSearchStart, noSensor, true},
        {laQuickSearch, badNumbers, false},
        {laSetAddress, noSensor, false},
        {laSetAddress, badNumbers, false},
        {laSetAddress, settingsOff, true},
        {laSensorSetting, all, true},
        {laSensorSetting, noSensor, false},
        {laSensorSetting, settingsOff, false},
        {laSensorSetting, lacking, false},
        {laSensorSetting, badNumbers, true},
        {laReadZeroMode, lacking, false},
        {laReadZeroMode, settingsOff, false},
        {laReadZeroMode, noSensor, false},
        {laPoll, noSensor, false},
        {laPoll, settingsOff, true},
        {laClosePort, noSensor, true},
        {laSensorControls, badNumbers, true},
    };
    for (const TInputCase& input : cases) {
        // Each action listed is allowed in the "open" column of kRules, so a false here can come
        // from the inputs alone.
        EXPECT_EQ(LineActionAllowed(kOpen.fState, input.fAction, input.fInputs), input.fAllowed)
            << "action " << int(input.fAction);
    }
}

}  // namespace
