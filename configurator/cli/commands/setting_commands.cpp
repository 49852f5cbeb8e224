// The settings commands: the sensor found, one setting run on it (zero-mode
// sets and reads back; set-speed asks the sensor at its new speed), one row.
#include <mutex>
#include <optional>
#include <string>

#include "cli_session.h"

namespace {

// The settings commands: the data field "setting" names each.
const char* SettingName(TCliCommand aCommand) {
    switch (aCommand) {
    case ccZeroMode: return "zero_mode";
    case ccSetSpeed: return "speed";
    case ccSetFilter: return "filter";
    case ccSave: return "save";
    case ccFactoryReset: return "factory_reset";
    default: return "";
    }
}

const char* ZeroModeName(TSensorZeroMode aMode) { return aMode == szmRelative ? "relative" : "absolute"; }

}  // namespace

int TCliSession::RunSetting(std::int32_t aDriverIndex) {
    {
        std::lock_guard<std::mutex> guard(fLock);
        fOutput.StartTable({{"address", kAddressWidth},
                            {"driver", DriverWidth()},
                            {"setting", kSettingWidth},
                            {"value", kValueWidth},
                            {"result", 0}});
    }
    const std::optional<TFoundSensor> sensor = Locate(aDriverIndex);
    if (!sensor) return kExitSensorFailed;
    if (CheckStop()) return kExitStopped;
    {
        std::lock_guard<std::mutex> guard(fLock);
        fPhase = phSetting;
    }
    TCommandResult result = crOK;
    TFieldValue value;
    bool portFailed = false;
    switch (fOptions.fCommand) {
    case ccZeroMode: {
        if (fOptions.fZeroMode != zmcRead) {
            const std::uint32_t mode = fOptions.fZeroMode == zmcRelative ? szmRelative : szmAbsolute;
            result = Setting(*sensor, sskSetZeroMode, mode);
        }
        TSensorZeroMode mode = szmAbsolute;
        if (result == crOK && !CheckStop()) {
            result = Setting(*sensor, sskGetZeroMode, 0, &mode);
            if (result == crOK) value = std::string(ZeroModeName(mode));
        }
        break;
    }
    case ccSetSpeed: {
        const std::uint32_t speed = fOptions.fNewBaudRate;
        value = std::int64_t(speed);
        result = Setting(*sensor, sskSetBaudRate, speed);
        // It answers only at the new speed now: ask it there.
        if (result == crOK && !CheckStop()) result = ChangeSpeed(*sensor, speed, portFailed);
        break;
    }
    case ccSetFilter:
        value = std::int64_t(fOptions.fFilter);
        result = Setting(*sensor, sskSetFilter, fOptions.fFilter);
        break;
    case ccSave: result = Setting(*sensor, sskSave, 0); break;
    case ccFactoryReset: result = Setting(*sensor, sskFactoryReset, 0); break;
    default: return kExitUsage;
    }
    std::lock_guard<std::mutex> guard(fLock);
    // A stop that came before the last operation began leaves no row.
    if (fStopSeen && !fSetting) return kExitStopped;
    fOutput.Row({std::int64_t(sensor->fAddress), sensor->fDeviceName, std::string(SettingName(fOptions.fCommand)),
                 value, std::string(ResultText(result))});
    if (portFailed) return kExitPortFailed;
    if (fStopSeen) return kExitStopped;
    return result == crOK ? kExitDone : kExitSensorFailed;
}

TCommandResult TCliSession::Setting(const TFoundSensor& aSensor, TSensorSettingKind aKind, std::uint32_t aValue,
                                    TSensorZeroMode* aZeroMode) {
    Perform([&](TLineSession& aSession) {
        fSetting.reset();
        aSession.SensorSetting(aSensor, aKind, aValue);
    });
    std::lock_guard<std::mutex> guard(fLock);
    if (!fSetting) return crInternalError;  // the driver threw, or a stop cancelled it
    if (aZeroMode != nullptr) *aZeroMode = fSetting->fZeroMode;
    return fSetting->fResult;
}

TCommandResult TCliSession::ChangeSpeed(const TFoundSensor& aSensor, std::uint32_t aBaudRate, bool& aPortFailed) {
    // One reopening; once the port is open at the new speed the session
    // posts the check itself.
    Perform([&](TLineSession& aSession) {
        fSetting.reset();
        aSession.ChangeSpeed(aSensor, aBaudRate, fOptions.fTimeoutMs);
    });
    std::lock_guard<std::mutex> guard(fLock);
    aPortFailed = !fSession->PortOpen() && !fSetting;
    if (aPortFailed) return crSerialError;
    return fSetting ? fSetting->fResult : crInternalError;
}
