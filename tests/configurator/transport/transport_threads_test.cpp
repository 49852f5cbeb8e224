// The transport shared by two threads: a close against an exchange under way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <filesystem>
#include <set>
#include <thread>

#include "transport_test_support.h"

namespace {

namespace fs = std::filesystem;

// The descriptors of this process that are open on aPath.
std::set<int> DescriptorsOn(const std::string& aPath) {
    std::set<int> fds;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        std::error_code ignored;
        if (fs::read_symlink(entry.path(), ignored) == aPath) fds.insert(std::stoi(entry.path().filename().string()));
    }
    return fds;
}

TEST(ComPortTransportThreads, CloseWaitsForTheExchangeAndNothingReachesAReusedDescriptor) {
    TPty pty;
    TComPortDeviceTransport transport;
    transport.SetDelayBeforeRead(kTestDelayMs);
    const std::set<int> before = DescriptorsOn(pty.SlavePath());
    ASSERT_TRUE(transport.OpenPort(pty.SlavePath(), 115200, kArriveTimeoutMs));
    std::set<int> portFds = DescriptorsOn(pty.SlavePath());
    for (int fd : before) portFds.erase(fd);
    ASSERT_EQ(portFds.size(), 1u);
    const int portFd = *portFds.begin();

    // The answer comes well after the close was asked for.
    const std::vector<std::uint8_t> answer{0x68, 0x03, 0x11, 0x22};
    TScriptedPeer peer(pty, kRequestSize, {{kTestDelayMs + 300, answer}});
    TTestCommand command(kFirstFamily);
    TCommandResult result = crInternalError;
    std::thread worker([&] { result = transport.SendCommand(command); });
    ASSERT_TRUE(peer.WaitRequest(5000));
    EXPECT_TRUE(transport.ClosePort());
    worker.join();
    // Had the close not waited, the read would have lost its descriptor.
    EXPECT_EQ(result, crOK);
    EXPECT_EQ(command.ResponseBytes(), answer);
    EXPECT_FALSE(transport.PortOpened());

    // Another file takes the freed descriptor number.
    const fs::path file = fs::temp_directory_path() / ("tarvel-reused-fd-" + std::to_string(::getpid()));
    const int other = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_EQ(other, portFd) << "the test needs the freed descriptor number";
    TTestCommand late(kFirstFamily);
    EXPECT_EQ(transport.SendCommand(late), crSerialError);
    struct stat info {};
    ASSERT_EQ(::fstat(other, &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_TRUE(pty.Pending().empty());
    ::close(other);
    fs::remove(file);
}

TEST(ComPortTransportThreads, CloseIsNotOvertakenByBackToBackExchanges) {
    // A search worker sends exchange after exchange; the close must come in
    // behind the exchange under way, not wait for the worker to pause.
    TPty pty;
    TComPortDeviceTransport transport;
    transport.SetDelayBeforeRead(kTestDelayMs);
    ASSERT_TRUE(transport.OpenPort(pty.SlavePath(), 115200, kArriveTimeoutMs));
    TEchoPeer peer(pty, kRequestSize, {0x68, 0x02, 0x33});

    std::atomic<int> answered{0};
    std::atomic<bool> failed{false};
    // Built beforehand, so the worker asks again the moment an exchange ends.
    std::vector<std::unique_ptr<TTestCommand>> commands;
    for (int i = 0; i < 100; ++i) commands.push_back(std::make_unique<TTestCommand>(kFirstFamily));
    std::thread worker([&] {
        for (auto& command : commands) {
            if (failed) break;
            const TCommandResult result = transport.SendCommand(*command);
            if (result == crOK)
                ++answered;
            else
                failed = result == crSerialError;
        }
    });
    while (answered < 1) std::this_thread::yield();
    const int answeredBeforeClose = answered;
    EXPECT_TRUE(transport.ClosePort());
    worker.join();
    EXPECT_TRUE(failed);
    // At most the exchange under way and one that slipped in before the
    // close asked for its turn.
    EXPECT_LE(answered - answeredBeforeClose, 2);
}

}  // namespace
