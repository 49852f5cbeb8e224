// What may run now: one set of enabling rules for the line's commands, from
// the line's state and what the operator's controls hold. The window enables
// its controls by them and its handlers check them again before they post;
// tarvel-cli asks them before each step of a run.
#pragma once

#include <cstdint>

// What the operator (or a script) may ask of the line.
enum TLineAction : std::uint8_t {
    laOpenPort,  // opening the port, and changing how it is opened (port, speed,
                 // delay before read, fast exchange)
    laClosePort,
    laChooseDriver,  // the driver the searches ask
    laSearchStart,
    laSearchStop,
    laQuickSearch,
    laSetAddress,
    laSensorControls,  // the search's range and timeout, the new address, the sensor
                       // list and the polling boxes
    laSensorSetting,   // an operation on the selected sensor's own settings
    laReadZeroMode,    // reading the selected sensor's zero mode, as the settings area
                       // shows it (queued behind a command under way)
    laPoll,            // a poll cycle, of the selected sensor or of every sensor in turn
};

// The line's state as the rules read it.
struct TLineState {
    bool fPortOpen = false;
    bool fClosePending = false;  // a close was asked for and has not been reported
    bool fSearching = false;     // a range search runs, until its end is reported
    bool fBusy = false;          // a command other than a poll cycle is queued or under way
    bool fPolling = false;       // the operator has polling switched on

    bool operator==(const TLineState&) const = default;
};

// What the controls add to an action; each is true where the action does
// not read it.
struct TActionInputs {
    bool fSensorSelected = true;  // a found sensor is selected (or, for laPoll: there
                                  // is a sensor to poll)
    bool fNumbersValid = true;    // the fields the action reads hold numbers
    bool fSettingsOn = true;      // the sensor's settings area is switched on
    bool fFamilyHasIt = true;     // the selected sensor's family has the operation
};

// Whether aAction may run in aState with aInputs.
bool LineActionAllowed(const TLineState& aState, TLineAction aAction, const TActionInputs& aInputs = {});
