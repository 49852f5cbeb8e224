#include "rt40_frame.h"

#include <bit>
#include <cmath>

namespace linesim::rt40 {

namespace {

// (start byte, code, data bytes) of every request the family knows.
struct TCommandEntry {
    std::uint8_t fStartByte;
    std::uint8_t fCode;
    std::size_t fDataSize;
    TSimCommand fCommand;
};

constexpr TCommandEntry kCommands[] = {
    {kStartByte, kCodeAngleX, 0, scGetAngleX},
    {kStartByte, kCodeAngleY, 0, scGetAngleY},
    {kStartByte, kCodeSetZeroMode, 1, scSetZeroMode},
    {kStartByte, kCodeSaveSettings, 0, scSaveSettings},
    {kStartByte, kCodeSetBaudRate, 1, scSetBaudRate},
    {kStartByte, kCodeGetZeroMode, 0, scGetZeroMode},
    {kStartByte, kCodeFactorySettings, 0, scFactorySettings},
    {kStartByte, kCodeSetAddress, 1, scSetAddress},
    {kStartByte, kCodeGetAddress, 0, scGetAddress},
    {kTemperatureStartByte, kCodeTemperature, 0, scGetTemperature},
};

constexpr std::uint32_t kBaudRates[] = {2400, 4800, 9600, 19200, 115200};

std::uint8_t PackedDecimal(unsigned aValue) { return static_cast<std::uint8_t>(((aValue / 10) << 4) | (aValue % 10)); }

}  // namespace

TBytes BuildFrame(std::uint8_t aStartByte, std::uint8_t aAddress, std::uint8_t aCode,
                  std::span<const std::uint8_t> aData) {
    TBytes frame;
    frame.reserve(aData.size() + 5);  // the head, the data and the checksum
    frame.assign({aStartByte, static_cast<std::uint8_t>(aData.size() + 4), aAddress, aCode});
    frame.insert(frame.end(), aData.begin(), aData.end());
    frame.push_back(Sum8(std::span(frame).subspan(1)));
    return frame;
}

bool IsStartByte(std::uint8_t aByte) { return aByte == kStartByte || aByte == kTemperatureStartByte; }

TParseResult ParseRequest(std::span<const std::uint8_t> aBytes, TRequest& aRequest) {
    if (aBytes.empty() || !IsStartByte(aBytes[0])) return TParseResult::Invalid();
    if (aBytes.size() < 2) return TParseResult::NeedMore();
    const std::size_t size = std::size_t{aBytes[1]} + 1;
    if (size < kMinFrameSize) return TParseResult::Invalid();
    if (aBytes.size() < size) return TParseResult::NeedMore();
    const auto frame = aBytes.first(size);
    if (Sum8(frame.subspan(1, size - 2)) != frame[size - 1]) return TParseResult::Invalid();

    aRequest = TRequest{};
    aRequest.fFamily = sfRT40;
    aRequest.fStartByte = frame[0];
    aRequest.fAddress = frame[2];
    aRequest.fCode = frame[3];
    aRequest.fData.assign(frame.begin() + 4, frame.end() - 1);
    aRequest.fFrame.assign(frame.begin(), frame.end());
    for (const TCommandEntry& entry : kCommands) {
        if (entry.fStartByte == frame[0] && entry.fCode == frame[3] && entry.fDataSize == aRequest.fData.size()) {
            aRequest.fCommand = entry.fCommand;
        }
    }
    return TParseResult::Frame(size);
}

std::array<std::uint8_t, 4> EncodeAngle(double aDegrees) {
    const bool negative = aDegrees < 0.0;
    const double magnitude = std::fmin(std::fabs(aDegrees), kMaxAngle);
    const auto units = static_cast<unsigned>(std::llround(magnitude * 10000.0));
    return {units == 0 || !negative ? kPositiveMarker : kNegativeMarker, PackedDecimal(units / 10000),
            PackedDecimal(units / 100 % 100), PackedDecimal(units % 100)};
}

std::array<std::uint8_t, 4> EncodeTemperature(float aCelsius) {
    return BigEndian32(std::bit_cast<std::uint32_t>(aCelsius));
}

std::optional<std::uint32_t> BaudRateFromCode(std::uint8_t aCode) {
    if (aCode < std::size(kBaudRates)) return kBaudRates[aCode];
    return std::nullopt;
}

std::optional<std::uint8_t> CodeFromBaudRate(std::uint32_t aBaudRate) {
    for (std::size_t i = 0; i < std::size(kBaudRates); ++i) {
        if (kBaudRates[i] == aBaudRate) return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
}

}  // namespace linesim::rt40
