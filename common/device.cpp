/*
 * Supplies the defaults a driver starts from: a device kind set by the class-level Init functions,
 * and sensor operations that refuse until they are overridden. Execute joins a device to its
 * transport by handing the stored pointer to the command's Send, which runs the exchange and gives
 * back its result.
 */
#include "device.h"

std::uint8_t DeviceKind = 0;

void TCustomDevice::Init() { DeviceKind = 0; }

TCommandResult TCustomDevice::Execute(TCustomDeviceCommand& aCommand) const {
    if (fTransport == nullptr) return crInternalError;
    return aCommand.Send(fTransport);
}

void TCustomInclinometerDevice::Init() {
    // The base sets DeviceKind to 0, so it has to run before the assignment below; in the other
    // order the kind would be lost.
    TCustomDevice::Init();
    DeviceKind = kInclinometerDeviceKind;
}

TCustomInclinometerDevice::TCustomInclinometerDevice() { fDeviceName = "Unknown Inclinometer sensor"; }

TCommandResult TCustomInclinometerDevice::SetSensorAddress(std::uint8_t, std::uint8_t) { return crNotImplemented; }
TCommandResult TCustomInclinometerDevice::GetSensorAddress(std::uint8_t, std::uint8_t&) { return crNotImplemented; }
TCommandResult TCustomInclinometerDevice::SetSensorBaudRate(std::uint8_t, std::uint32_t) { return crNotImplemented; }
TCommandResult TCustomInclinometerDevice::GetSensorAngleX(std::uint8_t, double&) { return crNotImplemented; }
TCommandResult TCustomInclinometerDevice::GetSensorAngleY(std::uint8_t, double&) { return crNotImplemented; }
TCommandResult TCustomInclinometerDevice::SetSensorZeroMode(std::uint8_t, TSensorZeroMode) { return crNotImplemented; }
TCommandResult TCustomInclinometerDevice::GetSensorZeroMode(std::uint8_t, TSensorZeroMode&) { return crNotImplemented; }
TCommandResult TCustomInclinometerDevice::SetSensorFilterConstant(std::uint8_t, std::uint8_t) {
    return crNotImplemented;
}
TCommandResult TCustomInclinometerDevice::GetSensorTemperature(std::uint8_t, double&, double&) {
    return crNotImplemented;
}
TCommandResult TCustomInclinometerDevice::SaveSensorSettings(std::uint8_t) { return crNotImplemented; }
TCommandResult TCustomInclinometerDevice::RestoreSensorFactorySettings(std::uint8_t) { return crNotImplemented; }
