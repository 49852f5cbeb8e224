// What the transport tests share: a command with each family's answer layout
// and a transport opened on a fresh pseudo-terminal.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "com_port_transport.h"
#include "pty_peer.h"

// Where an answer's length byte lies and how the rest follows from it.
struct TLayout {
    std::int32_t fLenPos;
    std::int32_t fLenRest;
};
inline constexpr TLayout kFirstFamily{1, -1};  // rest = L - 1
inline constexpr TLayout kSecondFamily{2, 1};  // rest = L + 1

class TTestCommand : public TCustomDeviceCommand {
public:
    explicit TTestCommand(TLayout aLayout, std::vector<std::uint8_t> aRequest = {0x68, 0x04, 0x00, 0x04, 0x08}) {
        fReceiveLenPos = aLayout.fLenPos;
        fReceiveLenRest = aLayout.fLenRest;
        for (std::uint8_t byte : aRequest) fRequest.WriteByte(byte);
    }
    std::vector<std::uint8_t> RequestBytes() const {
        return {Request().Memory(), Request().Memory() + Request().Size()};
    }
    std::vector<std::uint8_t> ResponseBytes() const {
        return {Response().Memory(), Response().Memory() + Response().Size()};
    }
};

inline constexpr std::size_t kRequestSize = 5;  // TTestCommand's default request

// Short waits keep the suite fast; "must arrive" waits stay generous.
inline constexpr std::int32_t kTestDelayMs = TComPortDeviceTransport::kMinDelayBeforeReadMs;
inline constexpr std::int32_t kArriveTimeoutMs = 1500;

class TTransportOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        fTransport.SetDelayBeforeRead(kTestDelayMs);
        ASSERT_TRUE(fTransport.OpenPort(fPty.SlavePath(), 115200, kArriveTimeoutMs));
    }

    // Opens the port anew for the fast exchange with an answer wait of
    // aAnswerWaitMs.
    void ReopenFast(std::int32_t aAnswerWaitMs) {
        fTransport.ClosePort();
        fTransport.SetDelayBeforeRead(aAnswerWaitMs);
        ASSERT_TRUE(fTransport.OpenPort(fPty.SlavePath(), 115200, kArriveTimeoutMs, {.fFastExchange = true}));
        ASSERT_TRUE(fTransport.FastExchange());
    }

    TPty fPty;  // outlives the transport, which closes first
    TComPortDeviceTransport fTransport;
};
