// The commands of the RT40 sensor family, one class per exchange.
//
// Each command writes its data byte (if any) after the header, and decodes
// its answer only after the frame check passed and only when the answer is
// long enough for what it reads. Result fields are zero until a crOK.
#pragma once

#include <cstdint>

#include "common/device.h"
#include "frame.h"

namespace tiltrt40 {

// A command whose answer carries one status byte: 00 done, anything else a
// refusal by the sensor (crCommandFailed).
class TCustomStatusCommand : public TCustomInclCommand {
public:
    using TCustomInclCommand::TCustomInclCommand;

protected:
    TCommandResult ParseResponse() override;
};

// Gives the sensor a new address. The answer is checked as a frame only: its
// data byte is not a status.
class TSetSensorAddressCommand : public TCustomInclCommand {
public:
    TSetSensorAddressCommand(std::uint8_t aAddress, std::uint8_t aNewAdress);
};

// Asks for the sensor's address; Address() then holds the address byte of the
// answer, so a query to address 00 learns whichever sensor answered.
class TGetSensorAddressCommand : public TCustomInclCommand {
public:
    explicit TGetSensorAddressCommand(std::uint8_t aAddress);

protected:
    TCommandResult ParseResponse() override;
};

// aNewBaudRate is the family's speed code (wire::kSpeedCodes), not bit/s.
class TSetSensorBaudRateCommand : public TCustomStatusCommand {
public:
    TSetSensorBaudRateCommand(std::uint8_t aAddress, std::uint8_t aNewBaudRate);
};

// One axis's angle in degrees, -99.9999 … +99.9999; aCommand is
// wire::kGetAngleX or wire::kGetAngleY.
class TGetSensorAngleCommand : public TCustomInclCommand {
public:
    TGetSensorAngleCommand(std::uint8_t aAddress, std::uint8_t aCommand);
    double Angle() const { return fAngle; }

protected:
    TCommandResult ParseResponse() override;
    double fAngle = 0.0;
};

class TSetSensorZeroModeCommand : public TCustomStatusCommand {
public:
    TSetSensorZeroModeCommand(std::uint8_t aAddress, TSensorZeroMode aZeroMode);
};

// Relative mode is written as 01 but read back as FF; any other byte is a bad answer.
class TGetSensorZeroModeCommand : public TCustomInclCommand {
public:
    explicit TGetSensorZeroModeCommand(std::uint8_t aAddress);
    TSensorZeroMode ZeroMode() const { return fZeroMode; }

protected:
    TCommandResult ParseResponse() override;
    TSensorZeroMode fZeroMode = szmAbsolute;
};

// The only command with start byte 68. Every bit pattern is taken as it is,
// not-a-number and infinities included.
class TGetSensorTemperatureCommand : public TCustomInclCommand {
public:
    explicit TGetSensorTemperatureCommand(std::uint8_t aAddress);
    float TempX() const { return fTempX; }
    float TempY() const { return fTempY; }

protected:
    TCommandResult ParseResponse() override;
    float fTempX = 0.0f;
    float fTempY = 0.0f;
};

class TSaveSensorSettingsCommand : public TCustomStatusCommand {
public:
    explicit TSaveSensorSettingsCommand(std::uint8_t aAddress);
};

class TRestoreSensorFactorySettingsCommand : public TCustomStatusCommand {
public:
    explicit TRestoreSensorFactorySettingsCommand(std::uint8_t aAddress);
};

}  // namespace tiltrt40
