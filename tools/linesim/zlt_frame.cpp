/*
 * Translates between raw frames and the values a simulated sensor works with. ParseRequest checks
 * a frame's shape and checksum before filling a TRequest, and finds its command in kCommands by
 * code and data size. On the way back, EncodeAngle and EncodeTemperature produce data bytes in the
 * form BuildAnswer wraps with head and checksum. The speed conversions share one table, in which
 * position determines the code.
 */
#include "zlt_frame.h"

#include <algorithm>
#include <cstdint>
#include <cmath>

namespace linesim::zlt {

namespace {

struct TCommandEntry {
    std::uint16_t fCode;
    std::size_t fDataSize;
    TSimCommand fCommand;
};

constexpr TCommandEntry kCommands[] = {
    {kCodeSetAddress, 1, scSetAddress},      {kCodeGetAddress, 0, scGetAddress},
    {kCodeSetBaudRate, 1, scSetBaudRate},    {kCodeAngleX, 0, scGetAngleX},
    {kCodeAngleY, 0, scGetAngleY},           {kCodeSetFilterConstant, 1, scSetFilterConstant},
    {kCodeTemperature, 0, scGetTemperature},
};

constexpr std::uint8_t kFirstBaudRateCode = 0x04;
// A loop, since std::pow can't be relied on in a constant expression; exponent 4 gives 10000.
constexpr double Pow10(int aExponent) {
    double value = 1.0;
    while (aExponent-- > 0) value *= 10.0;
    return value;
}

constexpr double kAngleUnitsPerDegree = Pow10(kAngleScale);
// The largest whole angle whose mantissa fits in 32 signed bits.
constexpr double kMaxAngle = static_cast<double>(INT32_MAX / static_cast<std::int64_t>(kAngleUnitsPerDegree));
// Order matters: index plus kFirstBaudRateCode is the code on the wire, so inserting or moving a
// rate renumbers others.
constexpr std::uint32_t kBaudRates[] = {2400, 4800, 9600, 11400, 19200, 38400};

}  // namespace

TBytes BuildAnswer(std::uint8_t aDestination, std::uint8_t aSource, std::uint16_t aCode,
                   std::span<const std::uint8_t> aData) {
    TBytes frame;
    frame.reserve(aData.size() + 8);  // the head, the data and the checksum
    // The added 4 counts source, marker and the two code bytes: 5 data bytes give length 9 and a
    // 13-byte frame. The length is one byte, so aData can hold at most 251 bytes.
    frame.assign({kStartByte, aDestination, static_cast<std::uint8_t>(aData.size() + 4), aSource, kMarkerAnswer,
                  static_cast<std::uint8_t>(aCode >> 8), static_cast<std::uint8_t>(aCode)});
    frame.insert(frame.end(), aData.begin(), aData.end());
    frame.push_back(Sum8(std::span(frame).subspan(3)));
    return frame;
}

TParseResult ParseRequest(std::span<const std::uint8_t> aBytes, TRequest& aRequest) {
    if (aBytes.empty() || aBytes[0] != kStartByte) return TParseResult::Invalid();
    if (aBytes.size() < 3) return TParseResult::NeedMore();
    const std::size_t size = std::size_t{aBytes[2]} + 4;
    if (size < kMinFrameSize) return TParseResult::Invalid();
    // Checked before the frame is complete, so an answer is rejected at its fifth byte instead of
    // being waited for.
    if (aBytes.size() > 4 && aBytes[4] != kMarkerRequest) return TParseResult::Invalid();
    if (aBytes.size() < size) return TParseResult::NeedMore();
    const auto frame = aBytes.first(size);
    if (Sum8(frame.subspan(3, size - 4)) != frame[size - 1]) return TParseResult::Invalid();

    // Reached only by a valid frame; on Invalid or NeedMore the caller's aRequest is untouched.
    aRequest = TRequest{};
    aRequest.fFamily = sfZLT;
    aRequest.fStartByte = frame[0];
    aRequest.fAddress = frame[1];
    aRequest.fSource = frame[3];
    aRequest.fCode = static_cast<std::uint16_t>((frame[5] << 8) | frame[6]);
    aRequest.fData.assign(frame.begin() + 7, frame.end() - 1);
    aRequest.fFrame.assign(frame.begin(), frame.end());
    for (const TCommandEntry& entry : kCommands) {
        // A known code with the wrong data size doesn't match, and fCommand keeps its initial
        // value.
        if (entry.fCode == aRequest.fCode && entry.fDataSize == aRequest.fData.size()) {
            aRequest.fCommand = entry.fCommand;
        }
    }
    return TParseResult::Frame(size);
}

std::array<std::uint8_t, 5> EncodeAngle(double aDegrees) {
    // Kept within what a 32-bit mantissa can carry at this scale.
    const double degrees = std::clamp(aDegrees, -kMaxAngle, kMaxAngle);
    // Rounds to the nearest unit: 12.34567 becomes 123457. The unsigned cast keeps the two's
    // complement bits, so -1.5 goes out as FF FF C5 68.
    const auto mantissa = static_cast<std::int32_t>(std::llround(degrees * kAngleUnitsPerDegree));
    const auto bytes = BigEndian32(static_cast<std::uint32_t>(mantissa));
    return {kAngleScale, bytes[0], bytes[1], bytes[2], bytes[3]};
}

std::uint8_t EncodeTemperature(double aCelsius) {
    // Clamped after the offset: -20.4 gives 30, while anything colder than -50 ends at 0.
    const long value = std::lround(aCelsius) + kTemperatureOffset;
    return static_cast<std::uint8_t>(std::clamp(value, 0L, 255L));
}

std::optional<std::uint32_t> BaudRateFromCode(std::uint8_t aCode) {
    // The subtraction is signed, so the first test is needed: code 03 would otherwise pass as
    // index -1.
    if (aCode >= kFirstBaudRateCode && aCode - kFirstBaudRateCode < std::ssize(kBaudRates)) {
        return kBaudRates[aCode - kFirstBaudRateCode];
    }
    return std::nullopt;
}

std::optional<std::uint8_t> CodeFromBaudRate(std::uint32_t aBaudRate) {
    for (std::size_t i = 0; i < std::size(kBaudRates); ++i) {
        // Only exact rates match; 38400 at index 5 gives 09.
        if (kBaudRates[i] == aBaudRate) return static_cast<std::uint8_t>(kFirstBaudRateCode + i);
    }
    return std::nullopt;
}

}  // namespace linesim::zlt
