#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "cli_platform.h"

namespace {

// Written by the signal handler: lock-free, so async-signal-safe.
std::atomic<bool> gStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int) { gStopRequested.store(true); }

}  // namespace

void PrepareConsole() {}

std::vector<std::string> ProgramArguments(int aArgc, char** aArgv) {
    return std::vector<std::string>(aArgv + (aArgc > 0 ? 1 : 0), aArgv + aArgc);
}

bool IsTerminal(std::FILE* aStream) { return ::isatty(::fileno(aStream)) == 1; }

void InstallStopHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Without SA_RESTART: the serial reads retry an interrupted poll()
    // with the time left, and nothing else of ours waits in the kernel.
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return gStopRequested.load(); }
