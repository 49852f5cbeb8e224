// Test doubles for the ZLT driver: a transport that records what it is asked
// to send and hands back a scripted answer, and a frame builder for answers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "common/device_command.h"

namespace tiltzlt_test {

using TBytes = std::vector<std::uint8_t>;

// aBytes followed by their checksum: the sum of offsets 3 ... end, modulo 256.
inline TBytes Framed(std::initializer_list<std::uint8_t> aBytes) {
    TBytes frame(aBytes);
    std::uint8_t sum = 0;
    for (std::size_t i = 3; i < frame.size(); ++i) sum = static_cast<std::uint8_t>(sum + frame[i]);
    frame.push_back(sum);
    return frame;
}

class TScriptedTransport : public TCustomDeviceTransport {
public:
    TScriptedTransport() = default;
    TScriptedTransport(TCommandResult aResult, TBytes aAnswer) { Script(aResult, std::move(aAnswer)); }

    void Script(TCommandResult aResult, TBytes aAnswer) {
        fResult = aResult;
        fAnswer = std::move(aAnswer);
    }

    TCommandResult SendCommand(TCustomDeviceCommand& aCommand) override {
        const TDataStream& request = aCommand.Request();
        Requests.emplace_back(request.Memory(), request.Memory() + request.Size());
        LastReceiveLenPos = aCommand.ReceiveLenPos();
        LastReceiveLenRest = aCommand.ReceiveLenRest();
        // A fresh response buffer grows to exactly the answer's size, so a
        // decoder that reads past the answer reads past the allocation, which
        // the address sanitizer reports.
        TDataStream& response = aCommand.Response();
        response.SetSize(static_cast<std::int32_t>(fAnswer.size()));
        for (std::size_t i = 0; i < fAnswer.size(); ++i) response.Memory()[i] = fAnswer[i];
        return fResult;
    }

    std::vector<TBytes> Requests;
    std::int32_t LastReceiveLenPos = -1;
    std::int32_t LastReceiveLenRest = -1;

private:
    TCommandResult fResult = crNoAnswer;
    TBytes fAnswer;
};

}  // namespace tiltzlt_test
