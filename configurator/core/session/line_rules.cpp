#include "line_rules.h"

bool LineActionAllowed(const TLineState& aState, TLineAction aAction, const TActionInputs& aInputs) {
    const bool open = aState.fPortOpen;
    // While a command runs on the line, those that would change what it
    // works on wait; a search keeps the sensors to itself.
    const bool sensorsFree = open && !aState.fSearching && !aState.fBusy;
    // Commands that exchange with a sensor also wait for polling to be off.
    const bool sensorCommands = sensorsFree && !aState.fPolling;
    switch (aAction) {
    case laOpenPort: return !open && !aState.fBusy;
    // The close is offered whatever runs: it is served after the exchange
    // under way.
    case laClosePort: return open && !aState.fClosePending;
    case laChooseDriver: return !aState.fSearching;
    case laSearchStart:
    case laQuickSearch: return sensorCommands && aInputs.fNumbersValid;
    case laSearchStop: return open && aState.fSearching;
    case laSetAddress: return sensorCommands && aInputs.fSensorSelected && aInputs.fNumbersValid;
    case laSensorControls: return sensorsFree;
    case laSensorSetting:
        return sensorCommands && aInputs.fSensorSelected && aInputs.fSettingsOn && aInputs.fFamilyHasIt;
    // Shown as the sensor is selected: it queues behind a command under way
    // rather than waiting for the controls.
    case laReadZeroMode:
        return open && !aState.fSearching && !aState.fClosePending && !aState.fPolling && aInputs.fSensorSelected &&
               aInputs.fSettingsOn && aInputs.fFamilyHasIt;
    // Poll cycles queue like any command; only a close asked for ends them.
    case laPoll: return open && !aState.fClosePending && aInputs.fSensorSelected;
    }
    return false;
}
