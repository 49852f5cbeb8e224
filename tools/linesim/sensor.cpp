#include "sensor.h"

#include <cmath>
#include <numbers>

#include "rt40_frame.h"
#include "zlt_frame.h"

namespace linesim {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Drift: a slow swing plus a faster, smaller tremor, all well inside what
// both families can carry.
constexpr double kMaxBaseTilt = 5.0;        // degrees
constexpr double kSwingAmplitude = 0.05;    // degrees
constexpr double kSwingPeriod = 60.0;       // seconds
constexpr double kTremorAmplitude = 0.003;  // degrees
constexpr double kTremorPeriod = 5.7;       // seconds
constexpr double kRoomTemperature = 23.0;   // degrees Celsius, +-2 by drift key
constexpr double kTempAmplitude = 0.4;
constexpr double kTempPeriod = 900.0;
constexpr double kSecondTempOffset = 0.3;  // the Y axis element runs a little warmer

// splitmix64: a well-spread number from the drift key for each drift parameter.
std::uint64_t Mix(std::uint64_t aValue) {
    aValue += 0x9E3779B97F4A7C15ULL;
    aValue = (aValue ^ (aValue >> 30)) * 0xBF58476D1CE4E5B9ULL;
    aValue = (aValue ^ (aValue >> 27)) * 0x94D049BB133111EBULL;
    return aValue ^ (aValue >> 31);
}

// A number in [0, 1) for parameter aIndex of the drift key.
double Unit(std::uint32_t aKey, unsigned aIndex) {
    return static_cast<double>(Mix((std::uint64_t{aKey} << 8) | aIndex) >> 11) * 0x1.0p-53;
}

double Swing(double aBase, double aPhase, double aSeconds) {
    return aBase + kSwingAmplitude * std::sin(kTwoPi * aSeconds / kSwingPeriod + aPhase) +
           kTremorAmplitude * std::sin(kTwoPi * aSeconds / kTremorPeriod + 2.0 * aPhase);
}

std::uint8_t Status(bool aDone) { return aDone ? rt40::kStatusDone : rt40::kStatusRefused; }

}  // namespace

TSimSensor::TSimSensor(const TSensorConfig& aConfig) : fFamily(aConfig.fFamily) {
    fWorking.fAddress = aConfig.fAddress;
    fWorking.fBaudRate = aConfig.fBaudRate;
    fWorking.fFilterConstant = kDefaultFilterConstant;
    fStored = fWorking;
    const std::uint32_t key =
        aConfig.fDriftKey.value_or((static_cast<std::uint32_t>(aConfig.fFamily) << 8) | aConfig.fAddress);
    fDrift = {(Unit(key, 0) * 2.0 - 1.0) * kMaxBaseTilt,
              (Unit(key, 1) * 2.0 - 1.0) * kMaxBaseTilt,
              Unit(key, 2) * kTwoPi,
              Unit(key, 3) * kTwoPi,
              kRoomTemperature + (Unit(key, 4) * 4.0 - 2.0),
              Unit(key, 5) * kTwoPi,
              kSecondTempOffset};
}

bool TSimSensor::Hears(const TRequest& aRequest, std::uint32_t aLineBaudRate) const {
    return aRequest.fFamily == fFamily && aLineBaudRate == fWorking.fBaudRate &&
           (aRequest.fAddress == 0 || aRequest.fAddress == fWorking.fAddress);
}

std::optional<TBytes> TSimSensor::Handle(const TRequest& aRequest, double aSeconds) {
    return fFamily == sfRT40 ? HandleRT40(aRequest, aSeconds) : HandleZLT(aRequest, aSeconds);
}

void TSimSensor::PowerCycle() { fWorking = fStored; }

TSensorValues TSimSensor::Values(double aSeconds) const {
    if (fFrozen) return *fFrozen;
    const double temp =
        fDrift.fBaseTemp + kTempAmplitude * std::sin(kTwoPi * aSeconds / kTempPeriod + fDrift.fPhaseTemp);
    return {Swing(fDrift.fBaseX, fDrift.fPhaseX, aSeconds), Swing(fDrift.fBaseY, fDrift.fPhaseY, aSeconds), temp,
            temp + fDrift.fOffsetTempY};
}

void TSimSensor::SetValues(const TValueChange& aChange) {
    if (fFrozen) {
        fFrozen->fAngleX = aChange.fAngleX.value_or(fFrozen->fAngleX);
        fFrozen->fAngleY = aChange.fAngleY.value_or(fFrozen->fAngleY);
        fFrozen->fTempX = aChange.fTempX.value_or(fFrozen->fTempX);
        fFrozen->fTempY = aChange.fTempY.value_or(fFrozen->fTempY);
        return;
    }
    fDrift.fBaseX = aChange.fAngleX.value_or(fDrift.fBaseX);
    fDrift.fBaseY = aChange.fAngleY.value_or(fDrift.fBaseY);
    if (aChange.fTempX || aChange.fTempY) {
        // Both temperatures share one swing; the second keeps its own centre
        // when only the first is given.
        const double centreY = fDrift.fBaseTemp + fDrift.fOffsetTempY;
        fDrift.fBaseTemp = aChange.fTempX.value_or(fDrift.fBaseTemp);
        fDrift.fOffsetTempY = aChange.fTempY.value_or(centreY) - fDrift.fBaseTemp;
    }
}

TSensorValues TSimSensor::Reported(double aSeconds) const {
    TSensorValues values = Values(aSeconds);
    if (fWorking.fZeroMode == zmRelative) {
        values.fAngleX -= fWorking.fZeroX;
        values.fAngleY -= fWorking.fZeroY;
    }
    return values;
}

std::optional<TBytes> TSimSensor::HandleRT40(const TRequest& aRequest, double aSeconds) {
    using namespace rt40;
    const std::uint8_t address = fWorking.fAddress;
    const auto code = static_cast<std::uint8_t>(aRequest.fCode);
    const auto answer = [&](std::span<const std::uint8_t> aData) {
        return BuildFrame(aRequest.fStartByte, address, code, aData);
    };
    const auto status = [&](bool aDone) {
        const std::uint8_t byte = Status(aDone);
        return answer(std::span(&byte, 1));
    };

    switch (aRequest.fCommand) {
    case scGetAddress: return answer({});
    case scSetAddress: fWorking.fAddress = aRequest.fData[0]; return status(true);
    case scSetBaudRate: {
        const auto baudRate = BaudRateFromCode(aRequest.fData[0]);
        if (baudRate) fWorking.fBaudRate = *baudRate;
        return status(baudRate.has_value());
    }
    case scGetAngleX:
    case scGetAngleY: {
        const TSensorValues values = Reported(aSeconds);
        return answer(EncodeAngle(aRequest.fCommand == scGetAngleX ? values.fAngleX : values.fAngleY));
    }
    case scSetZeroMode: {
        const std::uint8_t mode = aRequest.fData[0];
        if (mode == zmAbsolute) {
            fWorking.fZeroMode = zmAbsolute;
        } else if (mode == zmRelative) {
            const TSensorValues values = Values(aSeconds);
            fWorking.fZeroMode = zmRelative;
            fWorking.fZeroX = values.fAngleX;
            fWorking.fZeroY = values.fAngleY;
        }
        return status(mode == zmAbsolute || mode == zmRelative);
    }
    case scGetZeroMode: {
        const std::uint8_t mode = fWorking.fZeroMode == zmRelative ? kZeroModeRelative : kZeroModeAbsolute;
        return answer(std::span(&mode, 1));
    }
    case scSaveSettings: fStored = fWorking; return status(true);
    case scFactorySettings: {
        TSensorSettings factory;
        factory.fAddress = kFactoryAddress;
        factory.fBaudRate = kFactoryBaudRate;
        factory.fFilterConstant = fWorking.fFilterConstant;
        fWorking = fStored = factory;
        return status(true);
    }
    case scGetTemperature: {
        const TSensorValues values = Values(aSeconds);
        const auto tempX = EncodeTemperature(static_cast<float>(values.fTempX));
        const auto tempY = EncodeTemperature(static_cast<float>(values.fTempY));
        std::array<std::uint8_t, 8> data{};
        std::copy(tempX.begin(), tempX.end(), data.begin());
        std::copy(tempY.begin(), tempY.end(), data.begin() + 4);
        return answer(data);
    }
    case scSetFilterConstant:
    case scUnknown: break;
    }
    return std::nullopt;
}

std::optional<TBytes> TSimSensor::HandleZLT(const TRequest& aRequest, double aSeconds) {
    using namespace zlt;
    const auto answer = [&](std::span<const std::uint8_t> aData) {
        return BuildAnswer(aRequest.fSource, fWorking.fAddress, aRequest.fCode, aData);
    };

    switch (aRequest.fCommand) {
    case scGetAddress: return answer({});
    case scSetAddress: {
        TBytes frame = answer({});
        fWorking.fAddress = aRequest.fData[0];
        fStored = fWorking;
        return frame;
    }
    case scSetBaudRate: {
        // No status byte to refuse with: an unknown code changes nothing.
        TBytes frame = answer({});
        if (const auto baudRate = BaudRateFromCode(aRequest.fData[0])) fWorking.fBaudRate = *baudRate;
        fStored = fWorking;
        return frame;
    }
    case scGetAngleX:
    case scGetAngleY: {
        const TSensorValues values = Values(aSeconds);
        return answer(EncodeAngle(aRequest.fCommand == scGetAngleX ? values.fAngleX : values.fAngleY));
    }
    case scSetFilterConstant: {
        const std::uint8_t value = aRequest.fData[0];
        if (value >= kMinFilterConstant && value <= kMaxFilterConstant) fWorking.fFilterConstant = value;
        fStored = fWorking;
        return answer({});
    }
    case scGetTemperature: {
        const std::uint8_t byte = EncodeTemperature(Values(aSeconds).fTempX);
        return answer(std::span(&byte, 1));
    }
    case scSetZeroMode:
    case scGetZeroMode:
    case scSaveSettings:
    case scFactorySettings:
    case scUnknown: break;
    }
    return std::nullopt;
}

}  // namespace linesim
