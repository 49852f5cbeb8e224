// Device object of the ZLT family: the inclinometer interface on top of this
// family's commands.
#pragma once

#include <cstdint>

#include "common/device.h"

namespace tiltzlt {

inline constexpr const char* kDeviceName = "Инклинометр цифровой ВЕКТ. ЗЛТ";

// Zero mode and stored settings do not exist in this family: those four
// operations keep the base answer crNotImplemented and send nothing.
class TTiltZLT : public TCustomInclinometerDevice {
public:
    static void Init();

    TTiltZLT();

    TCommandResult SetSensorAddress(std::uint8_t aAddress, std::uint8_t aNewAddress) override;
    TCommandResult GetSensorAddress(std::uint8_t aAddress, std::uint8_t& aCurrentAddress) override;
    // Sent to address 00 whatever aAddress is; a speed without a code is
    // refused with crWrongParameter before anything is sent.
    TCommandResult SetSensorBaudRate(std::uint8_t aAddress, std::uint32_t aBaudRate) override;
    TCommandResult GetSensorAngleX(std::uint8_t aAddress, double& aAngleX) override;
    TCommandResult GetSensorAngleY(std::uint8_t aAddress, double& aAngleY) override;
    // Accepts wire::kMinFilterConstant ... wire::kMaxFilterConstant; anything else is
    // crWrongParameter with nothing sent.
    TCommandResult SetSensorFilterConstant(std::uint8_t aAddress, std::uint8_t aFilterConstant) override;
    // The sensor reports one temperature; both out-arguments receive it.
    TCommandResult GetSensorTemperature(std::uint8_t aAddress, double& aTempX, double& aTempY) override;

private:
    TCommandResult GetSensorAngle(std::uint8_t aAddress, std::uint16_t aCommand, double& aAngle);
};

}  // namespace tiltzlt
