// The commands of the ZLT sensor family, one class per exchange (the two angle
// queries share one).
//
// Setting commands count any answer that passes the frame check as done: the
// family has no status byte. The three queries decode their data after the
// frame check, and only when the answer is long enough for what they read
// (crIncorrectAnswer otherwise). Result fields are zero until a crOK.
#pragma once

#include <cstdint>

#include "frame.h"

namespace tiltzlt {

class TSetSensorAddressCommand : public TCustomInclCommand {
public:
    TSetSensorAddressCommand(std::uint8_t aAddress, std::uint8_t aNewAddress);
};

// Address() gives the source byte of the answer: the address of whichever
// sensor answered, not the one the query was sent to.
class TGetSensorAddressCommand : public TCustomInclCommand {
public:
    explicit TGetSensorAddressCommand(std::uint8_t aAddress);

protected:
    TCommandResult ParseResponse() override;
};

// Always sent to wire::kLineSpeedDestination; aNewBaudRate is a speed code of
// wire::kSpeedCodes, not a rate in bit/s.
class TSetSensorBaudRateCommand : public TCustomInclCommand {
public:
    explicit TSetSensorBaudRateCommand(std::uint8_t aNewBaudRate);
};

// aCommand is wire::kGetAngleX or wire::kGetAngleY.
class TGetSensorAngleCommand : public TCustomInclCommand {
public:
    TGetSensorAngleCommand(std::uint8_t aAddress, std::uint16_t aCommand);

    // Degrees; meaningful after Send returned crOK.
    double Angle() const { return fAngle; }

protected:
    TCommandResult ParseResponse() override;

    double fAngle = 0.0;
};

class TSetSensorFilterConstantCommand : public TCustomInclCommand {
public:
    TSetSensorFilterConstantCommand(std::uint8_t aAddress, std::uint8_t aFilterConstant);
};

class TGetSensorTemperatureCommand : public TCustomInclCommand {
public:
    explicit TGetSensorTemperatureCommand(std::uint8_t aAddress);

    // Degrees Celsius, -50 ... 205; meaningful after Send returned crOK.
    std::int32_t Temperature() const { return fTemperature; }

protected:
    TCommandResult ParseResponse() override;

    std::int32_t fTemperature = 0;
};

// The angle an answer carries: aMantissa / 10^aScale degrees. Finite for every
// scale; scales up to 22 give the double nearest the exact quotient.
double DecodeAngle(std::int32_t aMantissa, std::uint8_t aScale);

}  // namespace tiltzlt
