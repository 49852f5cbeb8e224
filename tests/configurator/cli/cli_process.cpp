#include "cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace {

// The program under test, beside its driver libraries in the output folder.
const char* const kProgram = TARVEL_CLI_PROGRAM;

using TClock = std::chrono::steady_clock;

}  // namespace

TCliProcess::TCliProcess(const TCliStart& aStart) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    int errRead = -1;
    int errWrite = -1;
    if (aStart.fErrOnTerminal) {
        if (::openpty(&errRead, &errWrite, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        ::fcntl(errRead, F_SETFD, FD_CLOEXEC);
        ::fcntl(errWrite, F_SETFD, FD_CLOEXEC);
        // Bytes as they were written: no "\n" -> "\r\n".
        termios settings{};
        ::tcgetattr(errWrite, &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(errWrite, TCSANOW, &settings);
    } else {
        int err[2];
        if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        errRead = err[0];
        errWrite = err[1];
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::string program = aStart.fProgram.empty() ? std::string(kProgram) : aStart.fProgram;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : aStart.fArgs) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // The given variables replace any of the same name.
    const auto given = [&aStart](std::string_view aEntry) {
        for (const std::string& entry : aStart.fEnvironment)
            if (aEntry.substr(0, aEntry.find('=') + 1) == entry.substr(0, entry.find('=') + 1)) return true;
        return false;
    };
    // The machine's language variables stay behind: the log's language is
    // the default one unless the test gives them. A UTF-8 locale stands in
    // for them, so that what runs under it (Wine among them) still reads and
    // writes UTF-8 names and text.
    const auto language = [](std::string_view aEntry) {
        for (const std::string_view name : {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG="})
            if (aEntry.starts_with(name)) return true;
        return false;
    };
    std::vector<char*> env;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!given(*entry) && !language(*entry)) env.push_back(*entry);
    for (const std::string& entry : aStart.fEnvironment) env.push_back(const_cast<char*>(entry.c_str()));
    static char kUtf8Locale[] = "LANG=C.UTF-8";
    if (!given(kUtf8Locale)) env.push_back(kUtf8Locale);
    env.push_back(nullptr);
    const int error = ::posix_spawn(&fPid, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(errWrite);
    fOut = out[0];
    fErr = errRead;
    if (error != 0) {
        fPid = -1;
        throw std::runtime_error("cannot start " + program);
    }
}

TCliProcess::~TCliProcess() {
    if (fPid > 0) {
        ::kill(fPid, SIGKILL);
        ::waitpid(fPid, nullptr, 0);
    }
    if (fOut >= 0) ::close(fOut);
    if (fErr >= 0) ::close(fErr);
}

bool TCliProcess::Pump(int aWaitMs) {
    pollfd fds[2] = {{fOut, POLLIN, 0}, {fErr, POLLIN, 0}};
    if (fOut < 0 && fErr < 0) return false;
    if (::poll(fds, 2, aWaitMs) <= 0) return true;
    int* const streams[2] = {&fOut, &fErr};
    std::string* const texts[2] = {&fResult.fOut, &fResult.fErr};
    for (int i = 0; i < 2; ++i) {
        if (*streams[i] < 0 || fds[i].revents == 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(*streams[i], buffer, sizeof buffer);
        if (got > 0) {
            texts[i]->append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            // End of a pipe, or EIO once a pseudo-terminal's other side is gone.
            ::close(*streams[i]);
            *streams[i] = -1;
        }
    }
    return fOut >= 0 || fErr >= 0;
}

bool TCliProcess::AwaitOutput(const std::string& aText) {
    const auto deadline = TClock::now() + kCliAwait;
    while (fResult.fOut.find(aText) == std::string::npos) {
        if (TClock::now() >= deadline || !Pump(100)) return false;
    }
    return true;
}

bool TCliProcess::Await(const std::function<bool(const TCliResult&)>& aDone) {
    const auto deadline = TClock::now() + kCliAwait;
    while (!aDone(fResult)) {
        if (TClock::now() >= deadline || !Pump(100)) return false;
    }
    return true;
}

void TCliProcess::Signal(int aSignal) { ::kill(fPid, aSignal); }

TCliResult TCliProcess::Finish() {
    const auto deadline = TClock::now() + kCliAwait;
    while (TClock::now() < deadline && Pump(100)) {
    }
    while (TClock::now() < deadline) {
        int status = 0;
        if (::waitpid(fPid, &status, WNOHANG) == fPid) {
            fPid = -1;
            fResult.fExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        ::usleep(10'000);
    }
    return fResult;
}

TCliResult RunCli(const std::vector<std::string>& aArgs) { return TCliProcess({.fArgs = aArgs}).Finish(); }
