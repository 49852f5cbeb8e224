// The RT40 family's inclinometer: each operation builds one command, sends it
// through the transport the program handed over and passes the decoded values
// on, on crOK only.
#pragma once

#include <cstdint>

#include "common/device.h"

namespace tiltrt40 {

// UTF-8.
inline constexpr const char* kDeviceName = "Инклинометр цифровой ВЕКТ РТ40";

class TTiltRT40 : public TCustomInclinometerDevice {
public:
    static void Init();

    TTiltRT40();

    TCommandResult SetSensorAddress(std::uint8_t aAddress, std::uint8_t aNewAdress) override;
    TCommandResult GetSensorAddress(std::uint8_t aAddress, std::uint8_t& aCurrentAddress) override;
    // Only the speeds of wire::kSpeedCodes; any other is crWrongParameter, nothing sent.
    TCommandResult SetSensorBaudRate(std::uint8_t aAddress, std::uint32_t aBaudRate) override;
    TCommandResult GetSensorAngleX(std::uint8_t aAddress, double& aAngleX) override;
    TCommandResult GetSensorAngleY(std::uint8_t aAddress, double& aAngleY) override;
    // A mode outside szmAbsolute/szmRelative is crWrongParameter, nothing sent.
    TCommandResult SetSensorZeroMode(std::uint8_t aAddress, TSensorZeroMode aZeroMode) override;
    TCommandResult GetSensorZeroMode(std::uint8_t aAddress, TSensorZeroMode& aZeroMode) override;
    // SetSensorFilterConstant: the family has none; the base answers crNotImplemented.
    TCommandResult GetSensorTemperature(std::uint8_t aAddress, double& aTempX, double& aTempY) override;
    TCommandResult SaveSensorSettings(std::uint8_t aAddress) override;
    TCommandResult RestoreSensorFactorySettings(std::uint8_t aAddress) override;

private:
    // Sends a new TCommand made from aArgs and, on crOK only, lets aOnOK read
    // its decoded fields. The command is freed on every path.
    template <class TCommand, class TOnOK, class... TArgs>
    TCommandResult Run(TOnOK aOnOK, TArgs... aArgs) const;
};

}  // namespace tiltrt40
