/*
 * Checks the steps of TCustomDeviceCommand::Send: the request is completed, the command goes to a
 * transport, and the answer is parsed only when the transport returns crOK. TScriptedTransport
 * plays the line, keeping a copy of the request bytes and filling in a fixed answer, while
 * TProbeCommand counts calls of its hooks. Together they show which steps ran and where a failure
 * cut the sequence off.
 */
#include <gtest/gtest.h>

#include "device_command.h"

namespace {

// A transport that returns a fixed result and, on crOK, a scripted answer.
class TScriptedTransport : public TCustomDeviceTransport {
public:
    TScriptedTransport(TCommandResult aResult, std::vector<std::uint8_t> aAnswer = {})
        : fResult(aResult), fAnswer(std::move(aAnswer)) {}
    TCommandResult SendCommand(TCustomDeviceCommand& aCommand) override {
        ++Calls;
        Sent.assign(aCommand.Request().Memory(), aCommand.Request().Memory() + aCommand.Request().Size());
        // Filled in whatever fResult is; an empty script leaves a response of size 0.
        aCommand.Response().SetSize(static_cast<std::int32_t>(fAnswer.size()));
        for (std::size_t i = 0; i < fAnswer.size(); ++i) aCommand.Response().Memory()[i] = fAnswer[i];
        return fResult;
    }
    int Calls = 0;
    std::vector<std::uint8_t> Sent;

private:
    TCommandResult fResult;
    std::vector<std::uint8_t> fAnswer;
};

// Records its hooks; its ParseResponse fails unless the answer is 1 byte 0x55.
class TProbeCommand : public TCustomDeviceCommand {
public:
    TProbeCommand() {
        fReceiveLenPos = 1;
        fReceiveLenRest = -1;
        fRequest.WriteByte(0x10);
    }
    int Prepared = 0;
    int Parsed = 0;

protected:
    void PrepareRequest() override {
        TCustomDeviceCommand::PrepareRequest();
        ++Prepared;
        // Appended after the constructor's 0x10, so a second call would show in the sent bytes as
        // 10 20 20.
        fRequest.WriteByte(0x20);
    }
    TCommandResult ParseResponse() override {
        ++Parsed;
        const TCommandResult r = TCustomDeviceCommand::ParseResponse();
        if (r != crOK) return r;
        return fResponse.Size() == 1 && fResponse.Memory()[0] == 0x55 ? crOK : crIncorrectAnswer;
    }
};

}  // namespace

TEST(DeviceCommand, BaseTransportCarriesNothing) {
    TCustomDeviceTransport transport;
    TProbeCommand command;
    // Prepared ends at 1 although nothing is carried: Send completes the request before it asks
    // the transport.
    EXPECT_EQ(crNotImplemented, command.Send(&transport));
    EXPECT_EQ(1, command.Prepared);
    EXPECT_EQ(0, command.Parsed);
}

TEST(DeviceCommand, TransportFailureSkipsParse) {
    TScriptedTransport transport(crNoAnswer);
    TProbeCommand command;
    EXPECT_EQ(crNoAnswer, command.Send(&transport));
    EXPECT_EQ(0, command.Parsed);
}

TEST(DeviceCommand, SendPreparesOnceThenParses) {
    TScriptedTransport transport(crOK, {0x55});
    TProbeCommand command;
    EXPECT_EQ(crOK, command.Send(&transport));
    EXPECT_EQ((std::vector<std::uint8_t>{0x10, 0x20}), transport.Sent);
    EXPECT_EQ(1, command.Parsed);

    // The transport's crOK is not final: 0x56 is not the accepted 0x55, so the parser's result is
    // returned.
    TScriptedTransport wrong(crOK, {0x56});
    TProbeCommand other;
    EXPECT_EQ(crIncorrectAnswer, other.Send(&wrong));
}

TEST(DeviceCommand, BaseCommandAcceptsAnyAnswer) {
    TScriptedTransport transport(crOK, {1, 2, 3});
    TCustomDeviceCommand command;
    EXPECT_EQ(0, command.ReceiveLenPos());
    EXPECT_EQ(0, command.ReceiveLenRest());
    EXPECT_EQ(crOK, command.Send(&transport));
}

TEST(DeviceCommand, NoTransportIsAnInternalError) {
    TProbeCommand command;
    // Null is caught before PrepareRequest, so the request never gets its 0x20.
    EXPECT_EQ(crInternalError, command.Send(nullptr));
    EXPECT_EQ(0, command.Prepared);
}
