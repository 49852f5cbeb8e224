// tarvel-linesim: the simulated sensor line as a program.
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string_view>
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
        bool found = false;
        for (std::size_t i = 0; i < aLine.SensorCount(); ++i) {
            const linesim::TSensorState sensor = aLine.Sensor(i);
            if (sensor.fFamily == fault.fFamily && sensor.fWorking.fAddress == fault.fAddress) {
                aLine.AddFault(i, fault.fFault);
                found = true;
            }
        }
        if (!found) {
            throw std::invalid_argument("--fault names no sensor: " +
                                        std::string(linesim::FamilyName(fault.fFamily)) + ":" +
                                        std::to_string(fault.fAddress));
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
            std::cerr << "sensor " << linesim::FamilyName(sensor.fFamily) << ":"
                      << int(sensor.fWorking.fAddress) << " at " << sensor.fWorking.fBaudRate
                      << " bit/s, turnaround " << sensor.fTurnaround.count() / 1000.0 << " ms\n";
        }
        line.Run();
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
