// The engine's own record of a posted command, shared by its source files
// (line_engine.cpp runs the queue and the sensors' commands,
// line_engine_port.cpp the port's). No client sees it.
#pragma once

#include <cstdint>

#include "line_engine.h"

// One posted command with its arguments; each kind reads its own. A command
// function fills its kind's fields by name and hands the record to Post:
//     return Post({.fKind = lckPollCycle, .fSensor = aSensor});
struct TLineEngine::TCommand {
    TLineCommandKind fKind = lckOpenPort;
    // lckOpenPort (lckReopenPort: the speed and the read timeout only)
    TPortNaming fPort{};
    std::uint32_t fBaudRate = 0;
    std::int32_t fDelayBeforeReadMs = 0;
    std::int32_t fOpenReadTimeoutMs = 0;
    TPortOptions fPortOptions{};
    // lckSearch, lckQuickSearch
    std::int32_t fDriverIndex = -1;
    std::uint8_t fFrom = 0;
    std::uint8_t fTill = 0;
    std::uint32_t fReadTimeoutMs = 0;
    // lckSetAddress, lckPollCycle, lckSensorSetting
    TFoundSensor fSensor{};
    std::uint8_t fNewAddress = 0;
    TSensorSettingKind fSettingKind = sskCheck;
    std::uint32_t fSettingValue = 0;
    // lckRestoreSensors
    TFoundSensors fSensors{};
    // Given by Post: the command's number.
    TLineCommandId fId = 0;
};
