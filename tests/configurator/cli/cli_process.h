// tarvel-cli (or another program) run as a subprocess: its standard output and standard error
// captured (standard error on a pipe, or on a pseudo-terminal to look like a
// terminal), signals sent while it runs, its exit code.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Generous: the machine running the tests may be busy.
inline constexpr std::chrono::milliseconds kCliAwait{60000};

struct TCliResult {
    int fExit = -1;  // the exit code; -1 when it did not exit normally in time
    std::string fOut;
    std::string fErr;
};

struct TCliStart {
    std::vector<std::string> fArgs;
    // The program to run; empty: tarvel-cli of this build. (The Wine tests
    // run wine64 with the Windows build's programs.)
    std::string fProgram{};
    // Added to the environment, "NAME=value".
    std::vector<std::string> fEnvironment{};
    // Standard error on a pseudo-terminal instead of a pipe.
    bool fErrOnTerminal = false;
};

class TCliProcess {
public:
    explicit TCliProcess(const TCliStart& aStart);
    // Kills the process if it still runs.
    ~TCliProcess();
    TCliProcess(const TCliProcess&) = delete;
    TCliProcess& operator=(const TCliProcess&) = delete;

    // Reads until standard output holds aText; false when the process ended
    // or the time ran out first.
    bool AwaitOutput(const std::string& aText);
    // Reads until aDone holds for what both streams gave so far; false when
    // the process ended or the time ran out first.
    bool Await(const std::function<bool(const TCliResult&)>& aDone);
    // What both streams gave so far.
    const TCliResult& SoFar() const { return fResult; }
    void Signal(int aSignal);
    // Reads both streams to their end and waits for the exit.
    TCliResult Finish();

private:
    // Reads what is there, waiting up to aWaitMs for something; false when
    // both streams have ended.
    bool Pump(int aWaitMs);

    pid_t fPid = -1;
    int fOut = -1;
    int fErr = -1;
    TCliResult fResult;
};

// Runs tarvel-cli with aArgs to its end.
TCliResult RunCli(const std::vector<std::string>& aArgs);
