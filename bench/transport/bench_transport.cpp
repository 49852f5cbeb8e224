// How much an exchange costs beyond the waits it must make, and how much CPU
// the waiting thread burns, against the simulated sensor line.
//
//   bench_transport [exchanges per run (default 50)] [-v]
//
// Each run makes N exchanges of a first-family angle request (5 bytes, a
// 9-byte answer) with the minimum delay before read, at 115200 and at
// 9600 bit/s, and reports per exchange: the wall time, the time above the
// mandated waits ("above floor") and the CPU time of the thread that runs
// the exchange.
//
// The mandated waits: the delay before read, and the wire time of request
// and answer at 10 bits a byte. The line carries both during the delay, so
// the floor is the longer of the two, not their sum. A second run holds each
// answer back until the read is under way (the line's delay fault), so that
// its bytes come in at the line's pace while the transport waits for them;
// its floor is the request's wire time, the hold-back and the answer's wire
// time. The simulated sensor answers with no turnaround of its own here, so
// the floors are what the line itself takes.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "com_port_transport.h"
#include "linesim.h"

namespace {

constexpr std::uint8_t kSensorAddress = 7;
// Angle X of sensor 7; the answer carries 4 packed-decimal bytes (9 bytes).
const std::vector<std::uint8_t> kRequest{0x77, 0x04, kSensorAddress, 0x01, 0x0C};
constexpr std::size_t kAnswerSize = 9;
constexpr std::int32_t kReadTimeoutMs = 1000;
constexpr double kBitsPerByte = 10.0;  // start, eight data bits, stop

class TAngleRequest : public TCustomDeviceCommand {
public:
    TAngleRequest() {
        fReceiveLenPos = 1;  // the first family: rest = L - 1
        fReceiveLenRest = -1;
        for (std::uint8_t byte : kRequest) fRequest.WriteByte(byte);
    }
};

using bench_clock::ThreadCpuMs;

struct TSample {
    double fTotalMs;
    double fAboveFloorMs;
    double fCpuMs;
};

double Percentile(std::vector<double> aValues, double aFraction) {
    std::sort(aValues.begin(), aValues.end());
    const auto index = static_cast<std::size_t>(aFraction * static_cast<double>(aValues.size() - 1));
    return aValues[index];
}

void PrintRow(const char* aName, const std::vector<TSample>& aSamples, double TSample::*aField) {
    std::vector<double> values;
    for (const TSample& sample : aSamples) values.push_back(sample.*aField);
    std::printf("  %-18s median %8.3f   p90 %8.3f   max %8.3f\n", aName, Percentile(values, 0.5),
                Percentile(values, 0.9), *std::max_element(values.begin(), values.end()));
}

// Returns false when an exchange failed. aHoldBackMs > 0 delays each answer
// by that much on the line.
bool RunAtSpeed(std::uint32_t aBaudRate, int aHoldBackMs, int aExchanges, bool aVerbose) {
    linesim::TLineSim line(
        {{.fFamily = linesim::sfRT40, .fAddress = kSensorAddress, .fBaudRate = aBaudRate, .fTurnaround = {}}});
    if (aHoldBackMs > 0) line.AddFault(0, {.fKind = linesim::fkDelay, .fValue = aHoldBackMs});
    line.Start();
    TComPortDeviceTransport transport;
    transport.SetDelayBeforeRead(TComPortDeviceTransport::kMinDelayBeforeReadMs);
    if (!transport.OpenPort(line.ClientPath(), aBaudRate, kReadTimeoutMs)) {
        std::fprintf(stderr, "cannot open %s\n", line.ClientPath().c_str());
        return false;
    }
    const double delayMs = transport.DelayBeforeRead();
    const double msPerByte = kBitsPerByte * 1e3 / aBaudRate;
    const double wireMs = static_cast<double>(kRequest.size() + kAnswerSize) * msPerByte;
    const double floorMs = aHoldBackMs > 0 ? std::max(delayMs, aHoldBackMs + wireMs) : std::max(delayMs, wireMs);

    // Not counted: the line notices a new client only at its next look.
    TAngleRequest warmUp;
    (void)transport.SendCommand(warmUp);

    std::vector<TSample> samples;
    int failures = 0;
    for (int i = 0; i < aExchanges; ++i) {
        TAngleRequest command;
        const double cpuStart = ThreadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        const TCommandResult result = transport.SendCommand(command);
        const double totalMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double cpuMs = ThreadCpuMs() - cpuStart;
        if (result != crOK || command.Response().Size() != static_cast<std::int32_t>(kAnswerSize)) {
            ++failures;
            std::fprintf(stderr, "exchange %d: result %d, %d bytes\n", i, result, command.Response().Size());
            continue;
        }
        samples.push_back({totalMs, totalMs - floorMs, cpuMs});
        if (aVerbose)
            std::printf("  #%-4d total %8.3f ms  above floor %7.3f ms  cpu %6.3f ms\n", i, totalMs, totalMs - floorMs,
                        cpuMs);
    }

    std::printf(
        "%u bit/s, %s: %d exchanges, %d failed; delay %.0f ms, wire %.3f ms (%zu + %zu bytes), "
        "floor %.3f ms\n",
        aBaudRate, aHoldBackMs > 0 ? "answer paced into the read" : "answer queued in the delay", aExchanges, failures,
        delayMs, wireMs, kRequest.size(), kAnswerSize, floorMs);
    if (samples.empty()) return false;
    PrintRow("total (ms)", samples, &TSample::fTotalMs);
    PrintRow("above floor (ms)", samples, &TSample::fAboveFloorMs);
    PrintRow("cpu (ms)", samples, &TSample::fCpuMs);
    double cpu = 0;
    double wall = 0;
    for (const TSample& sample : samples) {
        cpu += sample.fCpuMs;
        wall += sample.fTotalMs;
    }
    std::printf("  %-18s %.3f %%\n", "cpu / wall", 100.0 * cpu / wall);
    return failures == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int exchanges = 50;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0)
            verbose = true;
        else
            exchanges = std::max(1, std::atoi(argv[i]));
    }
    bool ok = true;
    constexpr int kHoldBackMs = TComPortDeviceTransport::kMinDelayBeforeReadMs + 20;
    for (int holdBackMs : {0, kHoldBackMs})
        for (std::uint32_t baudRate : {115200u, 9600u}) ok = RunAtSpeed(baudRate, holdBackMs, exchanges, verbose) && ok;
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
