#include "commands.h"

namespace tiltzlt {

using namespace wire;

namespace {

// Powers of ten that a double holds exactly: 5^22 < 2^53, and 5^23 is not.
constexpr double kExactPowersOfTen[] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};
constexpr int kMaxExactPowerOfTen = 22;

std::uint32_t ReadBigEndian32(const std::uint8_t* aBytes) {
    return (std::uint32_t{aBytes[0]} << 24) | (std::uint32_t{aBytes[1]} << 16) | (std::uint32_t{aBytes[2]} << 8) |
           std::uint32_t{aBytes[3]};
}

}  // namespace

double DecodeAngle(std::int32_t aMantissa, std::uint8_t aScale) {
    // A division by an exact power is correctly rounded: 12345 / 1e3 is the
    // double nearest 12.345, which a multiplication by the inexact 1e-3 need
    // not give. Larger scales divide in exact steps; each rounds once, so the
    // result stays within a few units in the last place. With 1 <= |V| <= 2^31
    // even V / 10^255 is a normal number: no underflow, no trap.
    double value = static_cast<double>(aMantissa);
    int scale = aScale;
    while (scale > kMaxExactPowerOfTen) {
        value /= kExactPowersOfTen[kMaxExactPowerOfTen];
        scale -= kMaxExactPowerOfTen;
    }
    return value / kExactPowersOfTen[scale];
}

TSetSensorAddressCommand::TSetSensorAddressCommand(std::uint8_t aAddress, std::uint8_t aNewAddress)
    : TCustomInclCommand(aAddress, kSetAddress) {
    fRequest.WriteByte(aNewAddress);
}

TGetSensorAddressCommand::TGetSensorAddressCommand(std::uint8_t aAddress) : TCustomInclCommand(aAddress, kGetAddress) {}

TCommandResult TGetSensorAddressCommand::ParseResponse() {
    const TCommandResult result = TCustomInclCommand::ParseResponse();
    if (result != crOK) return result;
    fAddress = AnswerByte(kSourceOffset);
    return crOK;
}

TSetSensorBaudRateCommand::TSetSensorBaudRateCommand(std::uint8_t aNewBaudRate)
    : TCustomInclCommand(kLineSpeedDestination, kSetBaudRate) {
    fRequest.WriteByte(aNewBaudRate);
}

TGetSensorAngleCommand::TGetSensorAngleCommand(std::uint8_t aAddress, std::uint16_t aCommand)
    : TCustomInclCommand(aAddress, aCommand) {}

TCommandResult TGetSensorAngleCommand::ParseResponse() {
    const TCommandResult result = TCustomInclCommand::ParseResponse();
    if (result != crOK) return result;
    if (!AnswerHasData(kAngleDataSize)) return crIncorrectAnswer;
    // Two's complement: the conversion of the raw bits is exact in C++20.
    const auto mantissa = static_cast<std::int32_t>(ReadBigEndian32(fResponse.Memory() + kAngleMantissaOffset));
    fAngle = DecodeAngle(mantissa, AnswerByte(kAngleScaleOffset));
    return crOK;
}

TSetSensorFilterConstantCommand::TSetSensorFilterConstantCommand(std::uint8_t aAddress, std::uint8_t aFilterConstant)
    : TCustomInclCommand(aAddress, kSetFilterConstant) {
    fRequest.WriteByte(aFilterConstant);
}

TGetSensorTemperatureCommand::TGetSensorTemperatureCommand(std::uint8_t aAddress)
    : TCustomInclCommand(aAddress, kGetTemperature) {}

TCommandResult TGetSensorTemperatureCommand::ParseResponse() {
    const TCommandResult result = TCustomInclCommand::ParseResponse();
    if (result != crOK) return result;
    // In an 8-byte answer offset 7 is the checksum, not a temperature.
    if (!AnswerHasData(kTemperatureDataSize)) return crIncorrectAnswer;
    fTemperature = std::int32_t{AnswerByte(kTemperatureOffset)} - kTemperatureBias;
    return crOK;
}

}  // namespace tiltzlt
