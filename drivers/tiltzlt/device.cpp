/*
 * Maps the inclinometer interface to ZLT commands. Each operation that passes its parameter check
 * creates one command, runs it through Execute and returns that result unchanged. Queries copy the
 * decoded value out on crOK only, so after a failure the caller's variable still holds what it
 * held before.
 */
#include "device.h"

#include <memory>
#include <optional>

#include "commands.h"
#include "common/driver_library.h"

namespace tiltzlt {

using namespace wire;

namespace {

// An empty optional means no such speed, which keeps that case apart from every possible code
// value, zero included.
std::optional<std::uint8_t> SpeedCode(std::uint32_t aBaudRate) {
    for (const TSpeedCode& entry : kSpeedCodes)
        if (entry.BaudRate == aBaudRate) return entry.Code;
    return std::nullopt;
}

}  // namespace

void TTiltZLT::Init() { TCustomInclinometerDevice::Init(); }

TTiltZLT::TTiltZLT() { fDeviceName = kDeviceName; }

TCommandResult TTiltZLT::SetSensorAddress(std::uint8_t aAddress, std::uint8_t aNewAddress) {
    auto command = std::make_unique<TSetSensorAddressCommand>(aAddress, aNewAddress);
    return Execute(*command);
}

TCommandResult TTiltZLT::GetSensorAddress(std::uint8_t aAddress, std::uint8_t& aCurrentAddress) {
    auto command = std::make_unique<TGetSensorAddressCommand>(aAddress);
    const TCommandResult result = Execute(*command);
    // The command starts with the queried address in the same field, so Address() tells who
    // answered only after a successful parse has overwritten it.
    if (result == crOK) aCurrentAddress = command->Address();
    return result;
}

TCommandResult TTiltZLT::SetSensorBaudRate(std::uint8_t /*aAddress*/, std::uint32_t aBaudRate) {
    const std::optional<std::uint8_t> code = SpeedCode(aBaudRate);
    // This check must stay ahead of the dereference below: reading an empty optional is undefined
    // behaviour.
    if (!code) return crWrongParameter;
    auto command = std::make_unique<TSetSensorBaudRateCommand>(*code);
    return Execute(*command);
}

TCommandResult TTiltZLT::GetSensorAngleX(std::uint8_t aAddress, double& aAngleX) {
    return GetSensorAngle(aAddress, kGetAngleX, aAngleX);
}

TCommandResult TTiltZLT::GetSensorAngleY(std::uint8_t aAddress, double& aAngleY) {
    return GetSensorAngle(aAddress, kGetAngleY, aAngleY);
}

// Both axes share this path and differ only in aCommand. The frame check compares the answer's
// code with it, so a Y answer is not accepted for an X query. A mantissa of 12345 with scale 3
// arrives as 12.345.
TCommandResult TTiltZLT::GetSensorAngle(std::uint8_t aAddress, std::uint16_t aCommand, double& aAngle) {
    auto command = std::make_unique<TGetSensorAngleCommand>(aAddress, aCommand);
    const TCommandResult result = Execute(*command);
    if (result == crOK) aAngle = command->Angle();
    return result;
}

TCommandResult TTiltZLT::SetSensorFilterConstant(std::uint8_t aAddress, std::uint8_t aFilterConstant) {
    if (aFilterConstant < kMinFilterConstant || aFilterConstant > kMaxFilterConstant) return crWrongParameter;
    auto command = std::make_unique<TSetSensorFilterConstantCommand>(aAddress, aFilterConstant);
    return Execute(*command);
}

TCommandResult TTiltZLT::GetSensorTemperature(std::uint8_t aAddress, double& aTempX, double& aTempY) {
    auto command = std::make_unique<TGetSensorTemperatureCommand>(aAddress);
    const TCommandResult result = Execute(*command);
    if (result == crOK) {
        // Whole degrees, converted to double without loss.
        aTempX = command->Temperature();
        aTempY = command->Temperature();
    }
    return result;
}

}  // namespace tiltzlt

using tiltzlt::TTiltZLT;
TARVEL_DEFINE_DRIVER_LIBRARY(TTiltZLT)
