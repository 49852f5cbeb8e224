// tarvel-linesim: the simulated sensor line as a program.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "linesim.h"
#include "options.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

linesim::TLineSim* gLine = nullptr;

extern "C" void OnStopSignal(int) {
    if (gLine != nullptr) gLine->RequestStop();
}

// A fault given for FAMILY:ADDRESS hits every sensor there at start.
void AddFaults(linesim::TLineSim& aLine, const std::vector<linesim::TSensorFault>& aFaults) {
    for (const linesim::TSensorFault& fault : aFaults) {
        try {
            linesim::AddSensorFault(aLine, fault);
        } catch (const std::invalid_argument&) {
            throw std::invalid_argument("--fault names no sensor: " + std::string(linesim::FamilyName(fault.fFamily)) +
                                        ":" + std::to_string(fault.fAddress));
        }
    }
}

// --control: commands from standard input, one a line, each answered on
// standard output, until the input ends or the line stops. The input is
// polled, so that a stop never waits for a line that does not come.
void ServeControl(linesim::TLineSim& aLine, const std::atomic<bool>& aStopping) {
    constexpr int kLookMs = 100;
    std::string pending;
    char buffer[512];
    while (!aStopping) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, kLookMs) <= 0) continue;
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) return;
        pending.append(buffer, std::size_t(got));
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            std::cout << linesim::ApplyControl(aLine, std::string_view(pending).substr(0, end)) << std::endl;
            pending.erase(0, end + 1);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    linesim::TProgramOptions options;
    try {
        options = linesim::ParseCommandLine(args);
    } catch (const std::invalid_argument& e) {
        std::cerr << "tarvel-linesim: " << e.what() << "\n\n" << linesim::Usage();
        return kExitUsage;
    }
    if (options.fHelp) {
        std::cout << linesim::Usage();
        return 0;
    }
    if (options.fVersion) {
        std::cout << "tarvel-linesim " TARVEL_VERSION "\n";
        return 0;
    }

    try {
        linesim::TLineSim line(options.fSensors, options.fLine);
        AddFaults(line, options.fFaults);
        if (options.fVerbose) {
            line.SetTrace([](std::string_view aLine) { std::cerr << aLine << '\n'; });
        }

        gLine = &line;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);

        // The first line of output is the path alone, for scripts to read.
        std::cout << line.ClientPath() << std::endl;
        for (std::size_t i = 0; i < line.SensorCount(); ++i) {
            const linesim::TSensorState sensor = line.Sensor(i);
            std::cerr << "sensor " << linesim::FamilyName(sensor.fFamily) << ":" << int(sensor.fWorking.fAddress)
                      << " at " << sensor.fWorking.fBaudRate << " bit/s, turnaround "
                      << sensor.fTurnaround.count() / 1000.0 << " ms\n";
        }
        std::atomic<bool> stopping{false};
        std::thread control;
        if (options.fControl) control = std::thread([&] { ServeControl(line, stopping); });
        line.Run();
        stopping = true;
        if (control.joinable()) control.join();
        gLine = nullptr;
        return 0;
    } catch (const std::invalid_argument& e) {
        std::cerr << "tarvel-linesim: " << e.what() << '\n';
        return kExitUsage;
    } catch (const std::exception& e) {
        std::cerr << "tarvel-linesim: " << e.what() << '\n';
        return kExitFailure;
    }
}
