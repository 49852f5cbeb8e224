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

// A running tarvel-linesim with its standard input and output on pipes.
class TProgram {
public:
    explicit TProgram(const std::vector<std::string>& aArgs) {
        int out[2];
        int in[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv{const_cast<char*>(kProgram)};
        for (const std::string& arg : aArgs) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const int error = ::posix_spawn(&fPid, kProgram, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(in[0]);
        fOut = out[0];
        fIn = in[1];
        if (error != 0) throw std::runtime_error("cannot start " + std::string(kProgram));
    }

    ~TProgram() {
        if (fPid > 0) {
            ::kill(fPid, SIGKILL);
            ::waitpid(fPid, nullptr, 0);
        }
        ::close(fOut);
        ::close(fIn);
    }

    // The first line the program printed, without its newline.
    std::string FirstLine() { return NextLine(); }

    // Writes aCommand and a newline to the program's input; the line it
    // answers with.
    std::string Control(const std::string& aCommand) {
        const std::string line = aCommand + "\n";
        if (::write(fIn, line.data(), line.size()) != ssize_t(line.size())) return "(not written)";
        return NextLine();
    }

    // The next line the program printed, without its newline.
    std::string NextLine() {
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
    int fIn = -1;
};

TEST(LinesimProgram, ServesItsSensorsAndFaultsAndStopsCleanlyOnSigterm) {
    const std::filesystem::path link =
        std::filesystem::temp_directory_path() / ("tarvel-linesim-test-" + std::to_string(::getpid()));
    TProgram program(
        {"--sensor", "rt40:1", "--sensor", "zlt:17", "--fault", "zlt:17:silent=angle-y", "--link", link.string()});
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

// --control switches faults while the line runs; a command that cannot be
// applied is answered with an error and changes nothing.
TEST(LinesimProgram, TakesFaultsOnItsControlChannelWhileItRuns) {
    TProgram program({"--sensor", "rt40:1", "--sensor", "zlt:17", "--control"});
    const std::string path = program.FirstLine();
    ASSERT_TRUE(path.starts_with("/dev/pts/")) << path;
    const TBytes askY{0xA1, 0x11, 0x04, 0xAF, 0x00, 0x00, 0x05, 0xB4};
    const TBytes askRT40Address{0x77, 0x04, 0x01, 0x1F, 0x24};
    TRawClient client(path);
    EXPECT_EQ(client.Exchange(askY, 13).size(), 13u);

    EXPECT_EQ(program.Control("fault zlt:17:silent=angle-y"), "ok");
    client.Write(askY);
    EXPECT_TRUE(client.Read(1, kSilence).empty());
    EXPECT_EQ(client.Exchange(askRT40Address, 5), askRT40Address);  // the other sensor is untouched

    for (const char* refused : {"fault zlt:18:silent", "fault zlt:17:noise", "reset", ""}) {
        EXPECT_TRUE(program.Control(refused).starts_with("error: ")) << refused;
    }
    EXPECT_EQ(program.Control("fault rt40:1:bad-checksum"), "ok");
    const TBytes damaged = client.Exchange(askRT40Address, 5);
    ASSERT_EQ(damaged.size(), 5u);
    EXPECT_EQ(damaged[4], askRT40Address[4] + 1);

    EXPECT_EQ(program.Control("clear"), "ok");
    EXPECT_EQ(client.Exchange(askY, 13).size(), 13u);
    EXPECT_EQ(client.Exchange(askRT40Address, 5), askRT40Address);
    EXPECT_EQ(program.Finish(SIGTERM), 0);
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

// The version is the project's, the same that Tarvel and tarvel-cli print;
// it needs no sensor and starts no line.
TEST(LinesimProgram, PrintsTheProjectsVersionAlone) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--version"}, {"--sensor", "rt40:1", "--version"}}) {
        TProgram program(args);
        EXPECT_EQ(program.FirstLine(), "tarvel-linesim " TARVEL_PROJECT_VERSION);
        EXPECT_EQ(program.NextLine(), "");  // nothing after it: the output ended
        EXPECT_EQ(program.Finish(0), 0);
    }
}

}  // namespace
}  // namespace linesim::test
