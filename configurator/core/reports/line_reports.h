// The words of the line engine's reports: the commands' numbers, kinds and
// ends, the found sensors, and what each command's report carries (a port
// opened, lost or closed, a quick search's try, an address change, a poll
// cycle's reading, a sensor's setting). Plain values with no engine behind
// them: the layers above the engine that only read its reports (the
// recording, the stores of readings, the alarms) see these words and not the
// engine. line_engine.h tells when each report comes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "com_port_transport.h"  // TPortOpenError, TPortLoss, TLatencyTimer
#include "command_result.h"
#include "device.h"

// Numbers commands in the order they were posted, from 1.
using TLineCommandId = std::uint64_t;

enum TLineCommandKind : std::uint8_t {
    lckOpenPort,
    lckClosePort,
    lckSearch,
    lckQuickSearch,
    lckSetAddress,
    lckPollCycle,
    lckSensorSetting,
    lckReopenPort,
    lckRestoreSensors,
};

// How a command ended (CommandEnded).
enum TLineCommandEnd : std::uint8_t {
    // It began (CommandStarted) and is over: run to its end, or ended early
    // by a cancel, a lost port or a throw, which its other reports tell.
    lceRan,
    // CancelAll dropped it before it began: it had no other report.
    lceDropped,
};

// The sensor's own settings, one operation each.
enum TSensorSettingKind : std::uint8_t {
    sskGetZeroMode,   // GetSensorZeroMode
    sskSetZeroMode,   // SetSensorZeroMode(value: 0 absolute, 1 relative)
    sskSetBaudRate,   // SetSensorBaudRate(value: bit/s); the sensor answers at the new speed after
    sskSetFilter,     // SetSensorFilterConstant(value)
    sskSave,          // SaveSensorSettings
    sskFactoryReset,  // RestoreSensorFactorySettings; address and speed may change
    sskCheck,         // GetSensorAddress at the sensor's address: does it answer (at this speed)?
};

// A found sensor as clients see it. The engine finds its own entry again by
// address and device object; fDevice is an identity only, never to be
// called by a client.
struct TFoundSensor {
    std::uint8_t fAddress = 0;
    const TCustomInclinometerDevice* fDevice = nullptr;
    std::string fDeviceName;

    bool operator==(const TFoundSensor&) const = default;
};
// The found-sensor list in its order (the order of finding).
using TFoundSensors = std::vector<TFoundSensor>;

struct TPortOpenResult {
    bool fOpened = false;
    // What the transport shows after the attempt, failed or not: the
    // canonical name, the number that maps to it (0 for none) and the speed.
    std::string fPortName;
    std::int32_t fPortNum = 0;
    std::uint32_t fBaudRate = 0;
    TPortOpenError fError;  // why it failed; fCause is pocNone when it opened
    // The engine reopened a lost port by itself (no command asked).
    bool fReopened = false;
    // An opened fast port on a USB adapter with a latency timer (Linux).
    std::optional<TLatencyTimer> fLatencyTimer;
};

// The port was lost: its device went away (TComPortDeviceTransport's
// TPortLoss). The port is closed by then.
struct TPortLostReport {
    TPortLoss fLoss;
    // Whether the engine waits for the device to come back and reopens it
    // (SetReopenLostPort); it then tries every kReopenIntervalMs, by the
    // name in fReopenName.
    bool fWillReopen = false;
    std::string fReopenName;
};

struct TPortCloseResult {
    bool fWasOpen = false;  // false: no port was open, nothing was closed
    std::string fPortName;
    std::int32_t fPortNum = 0;
};

// One driver asked at address 0 by a quick search.
struct TQuickSearchTry {
    std::string fDeviceName;
    TCommandResult fResult = crInternalError;
    std::uint8_t fAddress = 0;  // the address the sensor reported; only with crOK
};

struct TAddressChange {
    TFoundSensor fSensor;  // as it was asked for: the old address
    std::uint8_t fNewAddress = 0;
    // SetSensorAddress(old, new); crInternalError, with nothing sent, when
    // the sensor was no longer in the found-sensor list.
    TCommandResult fChanged = crInternalError;
    // SaveSensorSettings(new): asked only after the change answered crOK;
    // absent when it was not asked or when the driver threw inside it.
    std::optional<TCommandResult> fSaved;
    TFoundSensors fSensors;  // the found sensors afterwards
};

// One poll cycle. Values are valid only where their result is crOK. With a
// sensor no longer in the found-sensor list every result is crInternalError
// and nothing is sent.
struct TPollReading {
    TFoundSensor fSensor;
    TCommandResult fResultX = crInternalError;
    double fAngleX = 0.0;
    TCommandResult fResultY = crInternalError;
    double fAngleY = 0.0;
    // Absent only when the driver threw inside the temperature read (the
    // CommandFailed call follows).
    std::optional<TCommandResult> fResultT;
    double fTemp1 = 0.0;
    double fTemp2 = 0.0;
    // When the cycle began: taken right before its first exchange (with a
    // sensor no longer listed, where that exchange would have been), so
    // that a recording's time is the cycle's, not the time its report got
    // through to a client.
    std::chrono::system_clock::time_point fStartedAt{};
};

// One settings operation on a found sensor.
struct TSensorSetting {
    TFoundSensor fSensor;
    TSensorSettingKind fKind = sskCheck;
    std::uint32_t fValue = 0;  // what was asked to be set, where the kind takes one
    // crInternalError, with nothing sent, when the sensor was no longer in
    // the found-sensor list; crNotImplemented when its family lacks it.
    TCommandResult fResult = crInternalError;
    TSensorZeroMode fZeroMode = szmAbsolute;  // sskGetZeroMode with crOK only
};
