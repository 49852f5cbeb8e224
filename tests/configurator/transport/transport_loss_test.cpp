// A port whose device goes away while open (an adapter pulled, the other end
// of the pseudo-terminal closed): the exchange under way fails with
// crSerialError wherever it was, the transport closes the port and tells the
// loss once; the next opening starts afresh.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <tuple>

#include "serial_posix_ports.h"
#include "transport_test_support.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

struct TLossCase {
    const char* fName;
    bool fGoneBeforeWrite;      // hung up before the request is written
    std::vector<TStep> fSteps;  // else the peer's script after the request
};

void PrintTo(const TLossCase& aCase, std::ostream* aOut) { *aOut << aCase.fName; }

// Each case in both exchanges: the fast one flushes the line before its
// request, and that is where a device gone before the write shows there.
class TLostPort : public TTransportOnPty, public ::testing::WithParamInterface<std::tuple<TLossCase, bool>> {};

TEST_P(TLostPort, TheExchangeFailsAndThePortIsClosedAndLostOnce) {
    const auto& [c, fast] = GetParam();
    if (fast) ReopenFast(kTestDelayMs);
    TTestCommand command(kFirstFamily);
    std::optional<TScriptedPeer> peer;
    if (c.fGoneBeforeWrite)
        fPty.HangUp();
    else
        peer.emplace(fPty, kRequestSize, c.fSteps);

    EXPECT_EQ(fTransport.SendCommand(command), crSerialError);
    EXPECT_FALSE(fTransport.PortOpened()) << "closed by the transport itself";
    EXPECT_TRUE(fTransport.PortLossPending());
    const std::optional<TPortLoss> loss = fTransport.TakePortLoss();
    ASSERT_TRUE(loss.has_value());
    EXPECT_EQ(loss->fPortName, fPty.SlavePath());
    EXPECT_NE(loss->fSystemCode, 0);
    EXPECT_FALSE(loss->fSystemText.empty());
    EXPECT_FALSE(fTransport.TakePortLoss().has_value()) << "told once";
    EXPECT_FALSE(fTransport.PortLossPending());

    // Afterwards exchanges fail at once, with no new loss.
    TTestCommand next(kFirstFamily);
    EXPECT_EQ(fTransport.SendCommand(next), crSerialError);
    EXPECT_FALSE(fTransport.TakePortLoss().has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Gone, TLostPort,
    ::testing::Combine(::testing::Values(TLossCase{"BeforeTheWrite", true, {}},
                                         TLossCase{"WhileWaitingForTheAnswer", false, {{0, {}, true}}},
                                         // The head is in, the rest never comes: the
                                         // device went in mid-answer.
                                         TLossCase{"InMidAnswer", false, {{0, {0x68, 0x04}}, {30, {}, true}}}),
                       ::testing::Bool()),
    [](const auto& aInfo) {
        return std::string(std::get<0>(aInfo.param).fName) + (std::get<1>(aInfo.param) ? "Fast" : "Classic");
    });

TEST_F(TTransportOnPty, ALossBetweenExchangesShowsAtTheNextAndAReopeningForgetsIt) {
    const TBytes answer{0x68, 0x03, 0x01, 0x23, 0x27};
    {
        TTestCommand command(kFirstFamily);
        TScriptedPeer peer(fPty, kRequestSize, {{0, answer}});
        ASSERT_EQ(fTransport.SendCommand(command), crOK);
    }
    EXPECT_FALSE(fTransport.PortLossPending()) << "an answered exchange loses nothing";
    fPty.HangUp();
    TTestCommand command(kFirstFamily);
    EXPECT_EQ(fTransport.SendCommand(command), crSerialError);
    EXPECT_TRUE(fTransport.PortLossPending());

    // A new line under the same transport: the old loss is gone with the
    // opening.
    TPty other;
    ASSERT_TRUE(fTransport.OpenPort(other.SlavePath(), 115200, kArriveTimeoutMs));
    EXPECT_FALSE(fTransport.PortLossPending());
    EXPECT_FALSE(fTransport.TakePortLoss().has_value());
}

// The fast exchange discards pending input before its request, and that is
// where a device gone since the exchange before shows first (Linux answers
// tcflush with EIO): the port is lost there as after a failed write.
TEST_F(TTransportOnPty, AFastExchangeLosesThePortThatWentAwayBeforeIt) {
    ReopenFast(200);
    const TBytes answer{0x68, 0x03, 0x01, 0x23, 0x27};
    {
        TTestCommand command(kFirstFamily);
        TScriptedPeer peer(fPty, kRequestSize, {{0, answer}});
        ASSERT_EQ(fTransport.SendCommand(command), crOK);
    }
    fPty.HangUp();
    TTestCommand command(kFirstFamily);
    EXPECT_EQ(fTransport.SendCommand(command), crSerialError);
    EXPECT_FALSE(fTransport.PortOpened());
    const std::optional<TPortLoss> loss = fTransport.TakePortLoss();
    ASSERT_TRUE(loss.has_value());
    EXPECT_EQ(loss->fPortName, fPty.SlavePath());
    EXPECT_NE(loss->fSystemCode, 0);
    EXPECT_FALSE(loss->fSystemText.empty());
}

TEST(SerialByIdLink, FindsTheLinkThatLeadsToTheDevice) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("tarvel-by-id-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "dev" / "serial" / "by-id");
    for (const char* device : {"ttyUSB0", "ttyUSB1", "ttyS0"}) std::ofstream(root / "dev" / device).put('x');
    const fs::path byId = root / "dev" / "serial" / "by-id";
    fs::create_symlink("../../ttyUSB1", byId / "usb-FTDI_FT232R_A12345-if00-port0");
    fs::create_symlink("../../ttyUSB0", byId / "usb-Prolific_PL2303-if00-port0");
    const std::string folder = byId.string();

    EXPECT_EQ(SerialByIdLink((root / "dev" / "ttyUSB1").string(), folder),
              folder + "/usb-FTDI_FT232R_A12345-if00-port0");
    EXPECT_EQ(SerialByIdLink((root / "dev" / "ttyUSB0").string(), folder), folder + "/usb-Prolific_PL2303-if00-port0");
    EXPECT_EQ(SerialByIdLink(folder + "/usb-Prolific_PL2303-if00-port0", folder),
              folder + "/usb-Prolific_PL2303-if00-port0")
        << "a by-id name is its own lasting name";
    EXPECT_EQ(SerialByIdLink((root / "dev" / "ttyS0").string(), folder), "") << "no link leads to it";
    EXPECT_EQ(SerialByIdLink((root / "dev" / "ttyACM7").string(), folder), "") << "no such device";
    EXPECT_EQ(SerialByIdLink((root / "dev" / "ttyUSB0").string(), (root / "none").string()), "")
        << "no by-id folder (no USB adapter plugged in)";
    fs::remove_all(root);
}

}  // namespace
