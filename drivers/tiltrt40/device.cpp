/*
 * Implements the RT40 operations on top of command objects that each live for one exchange. An
 * operation picks a command type and hands its arguments to Run, which executes the command and,
 * on crOK, calls a small lambda that copies decoded fields to the caller; on any other result the
 * out-arguments keep their old values. Speeds and zero modes are checked first, so a bad one
 * returns crWrongParameter before a command exists.
 */
#include "device.h"

#include <memory>

#include "commands.h"
#include "common/driver_library.h"

namespace tiltrt40 {

namespace {

// For operations with no result to copy; the generic parameter lets one lambda accept any command
// type.
constexpr auto kNothingToRead = [](const auto&) {};

// The outcome is a separate bool because 0x00 is itself a valid code (2400 bit/s): 19200 sets
// aCode to 0x03, while 38400 returns false and leaves aCode alone.
bool FindSpeedCode(std::uint32_t aBaudRate, std::uint8_t& aCode) {
    for (const wire::TSpeedCode& entry : wire::kSpeedCodes) {
        if (entry.BaudRate == aBaudRate) {
            aCode = entry.Code;
            return true;
        }
    }
    return false;
}

}  // namespace

void TTiltRT40::Init() { TCustomInclinometerDevice::Init(); }

TTiltRT40::TTiltRT40() { fDeviceName = kDeviceName; }

template <class TCommand, class TOnOK, class... TArgs>
TCommandResult TTiltRT40::Run(TOnOK aOnOK, TArgs... aArgs) const {
    const auto command = std::make_unique<TCommand>(aArgs...);
    const TCommandResult result = Execute(*command);
    // aOnOK runs while the command is still alive; it must copy what it needs, because the command
    // is destroyed when Run returns.
    if (result == crOK) aOnOK(*command);
    return result;
}

TCommandResult TTiltRT40::SetSensorAddress(std::uint8_t aAddress, std::uint8_t aNewAdress) {
    return Run<TSetSensorAddressCommand>(kNothingToRead, aAddress, aNewAdress);
}

TCommandResult TTiltRT40::GetSensorAddress(std::uint8_t aAddress, std::uint8_t& aCurrentAddress) {
    return Run<TGetSensorAddressCommand>(
        [&](const TGetSensorAddressCommand& aCommand) { aCurrentAddress = aCommand.Address(); }, aAddress);
}

TCommandResult TTiltRT40::SetSensorBaudRate(std::uint8_t aAddress, std::uint32_t aBaudRate) {
    std::uint8_t code = 0;
    if (!FindSpeedCode(aBaudRate, code)) return crWrongParameter;
    return Run<TSetSensorBaudRateCommand>(kNothingToRead, aAddress, code);
}

TCommandResult TTiltRT40::GetSensorAngleX(std::uint8_t aAddress, double& aAngleX) {
    return Run<TGetSensorAngleCommand>([&](const TGetSensorAngleCommand& aCommand) { aAngleX = aCommand.Angle(); },
                                       aAddress, wire::kGetAngleX);
}

TCommandResult TTiltRT40::GetSensorAngleY(std::uint8_t aAddress, double& aAngleY) {
    return Run<TGetSensorAngleCommand>([&](const TGetSensorAngleCommand& aCommand) { aAngleY = aCommand.Angle(); },
                                       aAddress, wire::kGetAngleY);
}

TCommandResult TTiltRT40::SetSensorZeroMode(std::uint8_t aAddress, TSensorZeroMode aZeroMode) {
    // The mode crosses the library boundary as a byte; the sensor knows 00 and 01 only.
    if (aZeroMode != szmAbsolute && aZeroMode != szmRelative) return crWrongParameter;
    return Run<TSetSensorZeroModeCommand>(kNothingToRead, aAddress, aZeroMode);
}

TCommandResult TTiltRT40::GetSensorZeroMode(std::uint8_t aAddress, TSensorZeroMode& aZeroMode) {
    return Run<TGetSensorZeroModeCommand>(
        [&](const TGetSensorZeroModeCommand& aCommand) { aZeroMode = aCommand.ZeroMode(); }, aAddress);
}

TCommandResult TTiltRT40::GetSensorTemperature(std::uint8_t aAddress, double& aTempX, double& aTempY) {
    return Run<TGetSensorTemperatureCommand>(
        [&](const TGetSensorTemperatureCommand& aCommand) {
            // Widening float to double is exact but adds no precision: 0.1f arrives as about
            // 0.1000000015, so comparing it for equality with 0.1 fails.
            aTempX = aCommand.TempX();
            aTempY = aCommand.TempY();
        },
        aAddress);
}

TCommandResult TTiltRT40::SaveSensorSettings(std::uint8_t aAddress) {
    return Run<TSaveSensorSettingsCommand>(kNothingToRead, aAddress);
}

TCommandResult TTiltRT40::RestoreSensorFactorySettings(std::uint8_t aAddress) {
    return Run<TRestoreSensorFactorySettingsCommand>(kNothingToRead, aAddress);
}

}  // namespace tiltrt40

using tiltrt40::TTiltRT40;
TARVEL_DEFINE_DRIVER_LIBRARY(TTiltRT40)
