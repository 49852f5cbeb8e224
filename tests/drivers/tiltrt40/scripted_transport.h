// Test doubles for the RT40 driver: a transport that records every request
// and hands back a scripted answer, and a builder for well-formed answers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "common/device_command.h"

namespace tiltrt40_test {

using TBytes = std::vector<std::uint8_t>;

// Answers every command with Answer (Response sized to it exactly, so a read
// past the answer is a read past the buffer) and returns Result.
class TScriptedTransport : public TCustomDeviceTransport {
public:
    TScriptedTransport() = default;
    explicit TScriptedTransport(TBytes aAnswer, TCommandResult aResult = crOK)
        : Answer(std::move(aAnswer)), Result(aResult) {}

    TCommandResult SendCommand(TCustomDeviceCommand& aCommand) override {
        const TDataStream& request = aCommand.Request();
        Requests.emplace_back(request.Memory(), request.Memory() + request.Size());
        if (Throw) throw std::runtime_error("line gone");
        TDataStream& response = aCommand.Response();
        response.SetSize(static_cast<std::int32_t>(Answer.size()));
        std::copy(Answer.begin(), Answer.end(), response.Memory());
        return Result;
    }

    TBytes Answer;
    TCommandResult Result = crOK;
    bool Throw = false;
    std::vector<TBytes> Requests;
};

// The checksum a whole frame should end with: its bytes from the length byte
// up to the last but one, modulo 256.
inline std::uint8_t FrameSum(const TBytes& aFrame) {
    std::uint8_t sum = 0;
    for (std::size_t i = 1; i + 1 < aFrame.size(); ++i) sum = static_cast<std::uint8_t>(sum + aFrame[i]);
    return sum;
}

// Length byte and checksum of aFrame (two bytes or more) made to fit its size;
// the length byte keeps only the low 8 bits.
inline TBytes Sealed(TBytes aFrame) {
    aFrame[1] = static_cast<std::uint8_t>(aFrame.size() - 1);
    aFrame.back() = FrameSum(aFrame);
    return aFrame;
}

// A well-formed answer: start byte, length, address, command, data, checksum.
inline TBytes Frame(std::uint8_t aStart, std::uint8_t aAddress, std::uint8_t aCommand,
                    std::initializer_list<std::uint8_t> aData = {}) {
    TBytes frame{aStart, 0, aAddress, aCommand};
    frame.insert(frame.end(), aData.begin(), aData.end());
    frame.push_back(0);
    return Sealed(std::move(frame));
}

inline TBytes Frame77(std::uint8_t aAddress, std::uint8_t aCommand, std::initializer_list<std::uint8_t> aData = {}) {
    return Frame(0x77, aAddress, aCommand, aData);
}

}  // namespace tiltrt40_test
