/*
 * Builds the sensor's requests and decodes its answers. Constructors pass the address and command
 * code to the base class, and the setters append one data byte to fRequest. Each ParseResponse
 * runs the inherited check first and hands on any result but crOK; only then does it read the
 * answer, storing decoded values just before returning crOK. Commands answered by a bare status
 * share TCustomStatusCommand.
 */
#include "commands.h"

#include <bit>

namespace tiltrt40 {

namespace {

// Value 0 … 99 of a byte of two packed decimal digits; false when either
// digit is above 9.
bool DecodePackedDecimal(std::uint8_t aByte, int& aValue) {
    // Each half of the byte is one decimal digit: 0x47 gives 4 * 10 + 7 = 47, while 0x4A is
    // refused and aValue stays untouched.
    const int high = aByte >> 4;
    const int low = aByte & 0x0F;
    if (high > 9 || low > 9) return false;
    aValue = high * 10 + low;
    return true;
}

float BigEndianFloat(const std::uint8_t* aBytes) {
    // Widening to 32 bits before the shift keeps the top byte out of a signed int's sign bit. The
    // bytes 41 C8 00 00 become 0x41C80000, which is 25.0, whatever the host's byte order.
    const std::uint32_t bits = (std::uint32_t{aBytes[0]} << 24) | (std::uint32_t{aBytes[1]} << 16) |
                               (std::uint32_t{aBytes[2]} << 8) | std::uint32_t{aBytes[3]};
    return std::bit_cast<float>(bits);
}

}  // namespace

TCommandResult TCustomStatusCommand::ParseResponse() {
    const TCommandResult inherited = TCustomInclCommand::ParseResponse();
    if (inherited != crOK) return inherited;
    if (!AnswerHasData(wire::kStatusDataSize)) return crIncorrectAnswer;
    // A well-formed answer with any other status is crCommandFailed, kept apart from
    // crIncorrectAnswer for one that is too short.
    return AnswerByte(wire::kDataOffset) == wire::kStatusDone ? crOK : crCommandFailed;
}

TSetSensorAddressCommand::TSetSensorAddressCommand(std::uint8_t aAddress, std::uint8_t aNewAdress)
    : TCustomInclCommand(aAddress, wire::kSetAddress) {
    fRequest.WriteByte(aNewAdress);
}

TGetSensorAddressCommand::TGetSensorAddressCommand(std::uint8_t aAddress)
    : TCustomInclCommand(aAddress, wire::kGetAddress) {}

TCommandResult TGetSensorAddressCommand::ParseResponse() {
    const TCommandResult inherited = TCustomInclCommand::ParseResponse();
    if (inherited != crOK) return inherited;
    // The result is read from the answer's address position, not from its data bytes.
    fAddress = AnswerByte(wire::kAddressOffset);
    return crOK;
}

TSetSensorBaudRateCommand::TSetSensorBaudRateCommand(std::uint8_t aAddress, std::uint8_t aNewBaudRate)
    : TCustomStatusCommand(aAddress, wire::kSetBaudRate) {
    fRequest.WriteByte(aNewBaudRate);
}

TGetSensorAngleCommand::TGetSensorAngleCommand(std::uint8_t aAddress, std::uint8_t aCommand)
    : TCustomInclCommand(aAddress, aCommand) {}

TCommandResult TGetSensorAngleCommand::ParseResponse() {
    const TCommandResult inherited = TCustomInclCommand::ParseResponse();
    if (inherited != crOK) return inherited;
    if (!AnswerHasData(wire::kAngleDataSize)) return crIncorrectAnswer;

    // Degrees, hundredths, ten-thousandths; a bad byte stops the decoding.
    constexpr double kScale[] = {1.0, 100.0, 10000.0};
    double angle = 0.0;
    for (int i = 0; i < 3; ++i) {
        int value = 0;
        // The sign byte stands at kDataOffset, so the digits begin one byte later. Decoding into a
        // local leaves fAngle as it was when a byte is bad.
        if (!DecodePackedDecimal(AnswerByte(wire::kDataOffset + 1 + i), value)) return crIncorrectAnswer;
        // The bytes 0x12 0x34 0x56 add up to 12 + 0.34 + 0.0056 = 12.3456 degrees.
        angle += value / kScale[i];
    }
    if (AnswerByte(wire::kDataOffset) == wire::kAngleNegative) angle = -angle;
    fAngle = angle;
    return crOK;
}

TSetSensorZeroModeCommand::TSetSensorZeroModeCommand(std::uint8_t aAddress, TSensorZeroMode aZeroMode)
    : TCustomStatusCommand(aAddress, wire::kSetZeroMode) {
    fRequest.WriteByte(static_cast<std::uint8_t>(aZeroMode));
}

TGetSensorZeroModeCommand::TGetSensorZeroModeCommand(std::uint8_t aAddress)
    : TCustomInclCommand(aAddress, wire::kGetZeroMode) {}

TCommandResult TGetSensorZeroModeCommand::ParseResponse() {
    const TCommandResult inherited = TCustomInclCommand::ParseResponse();
    if (inherited != crOK) return inherited;
    if (!AnswerHasData(wire::kStatusDataSize)) return crIncorrectAnswer;
    // The codes read back have constants of their own, so they are mapped one by one, not cast to
    // TSensorZeroMode; an unknown code leaves fZeroMode unchanged.
    switch (AnswerByte(wire::kDataOffset)) {
    case wire::kZeroModeAbsoluteRead: fZeroMode = szmAbsolute; return crOK;
    case wire::kZeroModeRelativeRead: fZeroMode = szmRelative; return crOK;
    default: return crIncorrectAnswer;
    }
}

// Unlike the other commands here, this one passes the base a start byte of its own.
TGetSensorTemperatureCommand::TGetSensorTemperatureCommand(std::uint8_t aAddress)
    : TCustomInclCommand(aAddress, wire::kGetTemperature, wire::kTemperatureStartByte) {}

TCommandResult TGetSensorTemperatureCommand::ParseResponse() {
    const TCommandResult inherited = TCustomInclCommand::ParseResponse();
    if (inherited != crOK) return inherited;
    if (!AnswerHasData(wire::kTemperatureDataSize)) return crIncorrectAnswer;
    // Two floats of four bytes each, X first; the length check has to come before these reads
    // through a raw pointer.
    const std::uint8_t* data = fResponse.Memory() + wire::kDataOffset;
    fTempX = BigEndianFloat(data);
    fTempY = BigEndianFloat(data + 4);
    return crOK;
}

// With no parsing of its own, it succeeds only when the sensor answers kStatusDone.
TSaveSensorSettingsCommand::TSaveSensorSettingsCommand(std::uint8_t aAddress)
    : TCustomStatusCommand(aAddress, wire::kSaveSettings) {}

TRestoreSensorFactorySettingsCommand::TRestoreSensorFactorySettingsCommand(std::uint8_t aAddress)
    : TCustomStatusCommand(aAddress, wire::kRestoreFactorySettings) {}

}  // namespace tiltrt40
