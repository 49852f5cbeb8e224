// The inclinometer device interface that every driver library implements and
// the program calls.
#pragma once

#include <cstdint>
#include <string>

#include "command_result.h"
#include "device_command.h"

enum TSensorZeroMode : std::uint8_t {
    szmAbsolute = 0,
    szmRelative = 1,
};

// Kind of device this module serves; 0 until a class-level Init sets it.
// Every module (the program, each driver library) has its own copy, because
// the model is linked statically with hidden visibility.
extern std::uint8_t DeviceKind;

inline constexpr std::uint8_t kInclinometerDeviceKind = 1;

class TCustomDevice {
public:
    // Class-level initialisation; a subclass's Init runs its base's first.
    static void Init();

    virtual ~TCustomDevice() = default;

    // The device never owns or frees the transport.
    void SetTransport(TCustomDeviceTransport* aTransport) { fTransport = aTransport; }
    TCustomDeviceTransport* Transport() const { return fTransport; }
    const std::string& DeviceName() const { return fDeviceName; }

protected:
    // Sends one command through the current transport; crInternalError, and
    // nothing sent, when no transport has been given.
    TCommandResult Execute(TCustomDeviceCommand& aCommand) const;

    TCustomDeviceTransport* fTransport = nullptr;

public:
    std::string fDeviceName;
};

// Every operation addresses one sensor by its one-byte line address and
// returns a result; out-arguments are written only on crOK. The base answers
// crNotImplemented to everything.
//
// The order of these virtual functions is the same on both sides of the
// library boundary: never reorder them, add new ones at the end.
class TCustomInclinometerDevice : public TCustomDevice {
public:
    static void Init();

    TCustomInclinometerDevice();

    virtual TCommandResult SetSensorAddress(std::uint8_t aAddress, std::uint8_t aNewAdress);
    virtual TCommandResult GetSensorAddress(std::uint8_t aAddress, std::uint8_t& aCurrentAddress);
    virtual TCommandResult SetSensorBaudRate(std::uint8_t aAddress, std::uint32_t aBaudRate);
    virtual TCommandResult GetSensorAngleX(std::uint8_t aAddress, double& aAngleX);
    virtual TCommandResult GetSensorAngleY(std::uint8_t aAddress, double& aAngleY);
    virtual TCommandResult SetSensorZeroMode(std::uint8_t aAddress, TSensorZeroMode aZeroMode);
    virtual TCommandResult GetSensorZeroMode(std::uint8_t aAddress, TSensorZeroMode& aZeroMode);
    virtual TCommandResult SetSensorFilterConstant(std::uint8_t aAddress, std::uint8_t aFilterConstant);
    virtual TCommandResult GetSensorTemperature(std::uint8_t aAddress, double& aTempX, double& aTempY);
    virtual TCommandResult SaveSensorSettings(std::uint8_t aAddress);
    virtual TCommandResult RestoreSensorFactorySettings(std::uint8_t aAddress);
};
