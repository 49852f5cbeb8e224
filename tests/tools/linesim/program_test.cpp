// tarvel-linesim as a program: started, talked to, stopped by a signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "raw_client.h"

extern char** environ;

namespace linesim::test {
namespace {

// The program under test, next to the configurator in the output folder.
const char* const kProgram = TARVEL_LINESIM_PROGRAM;

// A running tarvel-linesim with its standard output on a pipe.
class TProgram {
public:
    explicit TProgram(const std::vector<std::string>& aArgs) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv{const_cast<char*>(kProgram)};
        for (const std::string& arg : aArgs) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const int error = ::posix_spawn(&fPid, kProgram, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        fOut = out[0];
        if (error != 0) throw std::runtime_error("cannot start " + std::string(kProgram));
    }

    ~TProgram() {
        if (fPid > 0) {
            ::kill(fPid, SIGKILL);
            ::waitpid(fPid, nullptr, 0);
        }
        ::close(fOut);
    }

    // The first line the program printed, without its newline.
    std::string FirstLine() {
        std::string line;
        const auto deadline = TClock::now() + kArrive;
        char c = 0;
        while (TClock::now() < deadline) {
            pollfd fd{fOut, POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0) continue;
            if (::read(fOut, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }

    // Sends the signal (if any) and waits for the exit; the exit code, or
    // -1 when it did not exit normally within the time.
    int Finish(int aSignal) {
        if (aSignal != 0) ::kill(fPid, aSignal);
        const auto deadline = TClock::now() + kArrive;
        int status = 0;
        while (TClock::now() < deadline) {
            if (::waitpid(fPid, &status, WNOHANG) == fPid) {
                fPid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ::usleep(10'000);
        }
        return -1;
    }

private:
    pid_t fPid = -1;
    int fOut = -1;
};

TEST(LinesimProgram, ServesItsSensorsAndFaultsAndStopsCleanlyOnSigterm) {
    const std::filesystem::path link =
        std::filesystem::temp_directory_path() / ("tarvel-linesim-test-" + std::to_string(::getpid()));
    TProgram program({"--sensor", "rt40:1", "--sensor", "zlt:17", "--fault", "zlt:17:silent=angle-y",
                      "--link", link.string()});
    const std::string path = program.FirstLine();
    ASSERT_TRUE(path.starts_with("/dev/pts/")) << path;
    EXPECT_EQ(std::filesystem::read_symlink(link), path);
    {
        TRawClient client(link.string());
        EXPECT_EQ(client.Exchange({0x77, 0x04, 0x01, 0x1F, 0x24}, 5), (TBytes{0x77, 0x04, 0x01, 0x1F, 0x24}));
        EXPECT_EQ(client.Exchange({0xA1, 0x11, 0x04, 0xAF, 0x00, 0x00, 0x04, 0xB3}, 13).size(), 13u);
        client.Write({0xA1, 0x11, 0x04, 0xAF, 0x00, 0x00, 0x05, 0xB4});
        EXPECT_TRUE(client.Read(1, kSilence).empty());
    }
    EXPECT_EQ(program.Finish(SIGTERM), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST(LinesimProgram, StopsOnSigintAndRefusesABadCommandLine) {
    TProgram running({"--sensor", "zlt:3"});
    EXPECT_FALSE(running.FirstLine().empty());
    EXPECT_EQ(running.Finish(SIGINT), 0);

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"--sensor", "rt40:300"}, {"--sensor", "rt40:1", "--fault", "rt40:2:silent"}}) {
        TProgram refused(args);
        EXPECT_EQ(refused.Finish(0), 2);
    }
    // A link never replaces anything but a link.
    TProgram blocked({"--sensor", "rt40:1", "--link", kProgram});
    EXPECT_EQ(blocked.Finish(0), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(kProgram));
}

}  // namespace
}  // namespace linesim::test
