// How close an address-range search comes to the time its settings impose,
// and whether the window's thread stays free meanwhile.
//
// A search of FROM ... TILL with both real driver libraries ("Авто") over a
// simulated line with no sensor on it, through the real transport with the
// shortest delay before read (100 ms) and read timeout (5 ms). Every probe
// then costs the delay plus the timeout, so the floor is
//     probes * (100 + 5) ms  [+ the wire time of the requests]
// and the ratio of the wall time to it shows the worker's and the
// transport's own overhead. Meanwhile a 10 ms timer on the main thread
// measures the longest gap between its ticks.
//
//   bench_search [FROM TILL] [--baud N]      (default 1 255, 115200 bit/s)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "com_port_transport.h"
#include "devices_search_thread.h"
#include "inclinometer_drivers.h"
#include "inclinometer_items.h"
#include "linesim.h"

namespace {

constexpr std::int32_t kDelayBeforeReadMs = 100;
constexpr std::uint32_t kReadTimeoutMs = 5;
constexpr std::int32_t kOpenTimeoutMs = 1000;  // what the window opens with
constexpr int kTickIntervalMs = 10;
constexpr double kRatioGoal = 1.02;
constexpr double kTickGapGoalMs = 50.0;
constexpr double kBitsPerByte = 10.0;  // start, 8 data, stop

const char* const kDriverFiles[] = {TARVEL_BENCH_RT40_FILE, TARVEL_BENCH_ZLT_FILE};

struct TOptions {
    unsigned fFrom = 1;
    unsigned fTill = 255;
    std::uint32_t fBaudRate = 115200;
};

bool ParseUnsigned(const char* aText, unsigned long& aValue) {
    char* end = nullptr;
    aValue = std::strtoul(aText, &end, 10);
    return end != aText && *end == '\0';
}

bool ParseOptions(int argc, char** argv, TOptions& aOptions) {
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        unsigned long value = 0;
        if (arg == "--baud" && i + 1 < argc) {
            if (!ParseUnsigned(argv[++i], value) || value == 0 || value > 4000000) return false;
            aOptions.fBaudRate = static_cast<std::uint32_t>(value);
        } else if (positional < 2 && ParseUnsigned(argv[i], value) && value <= 255) {
            (positional++ == 0 ? aOptions.fFrom : aOptions.fTill) = static_cast<unsigned>(value);
        } else {
            return false;
        }
    }
    return positional != 1 && aOptions.fFrom >= 1 && aOptions.fFrom <= aOptions.fTill;
}

// Counts what the worker reports and notes when it finished.
class TBenchHost : public TDevicesSearchHost {
public:
    explicit TBenchHost(QElapsedTimer& aClock) : fClock(aClock) {}

    void StepProgress() override { ++fSteps; }
    void LogFound(const TInclinometerItem& aItem) override {
        ++fFound;
        std::printf("unexpected find at address %u\n", aItem.Address());
    }
    void SearchFinishNotify() override {
        fFinishedAtNs = fClock.nsecsElapsed();
        ++fFinishes;
    }

    unsigned fSteps = 0;
    unsigned fFound = 0;
    unsigned fFinishes = 0;
    qint64 fFinishedAtNs = -1;

private:
    QElapsedTimer& fClock;
};

int Run(const TOptions& aOptions) {
    linesim::TLineSim line({});  // a line on which nobody answers
    line.Start();

    TComPortDeviceTransport transport;
    if (!transport.OpenPort(line.ClientPath(), aOptions.fBaudRate, kOpenTimeoutMs)) {
        std::fprintf(stderr, "cannot open %s\n", line.ClientPath().c_str());
        return 2;
    }
    transport.SetDelayBeforeRead(kDelayBeforeReadMs);
    transport.SetReadTimeout(kReadTimeoutMs);

    TInclinometerDrivers drivers;
    for (const char* file : kDriverFiles) {
        if (drivers.TryAddDriver(file, &transport) == nullptr) {
            std::fprintf(stderr, "cannot load the driver %s\n", file);
            return 2;
        }
    }
    const unsigned driverCount = static_cast<unsigned>(drivers.Count());
    const unsigned addresses = aOptions.fTill - aOptions.fFrom + 1;
    const unsigned probes = addresses * driverCount;

    TInclinometerItems items;
    QElapsedTimer clock;
    TBenchHost host(clock);

    // The window's thread: how long does it go without serving a timer?
    qint64 lastTickNs = 0;
    std::vector<qint64> gapsNs;
    gapsNs.reserve(static_cast<std::size_t>(probes) * 12 + 16);
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kTickIntervalMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gapsNs.push_back(now - lastTickNs);
        lastTickNs = now;
    });

    std::printf("search %u ... %u, %u drivers, %u probes, delay %d ms, timeout %u ms, %u bit/s\n",
                aOptions.fFrom, aOptions.fTill, driverCount, probes, kDelayBeforeReadMs,
                kReadTimeoutMs, aOptions.fBaudRate);
    std::fflush(stdout);

    QPointer<TDevicesSearchThread> worker = new TDevicesSearchThread(
        drivers, items, -1, static_cast<std::uint8_t>(aOptions.fFrom),
        static_cast<std::uint8_t>(aOptions.fTill), host);
    QEventLoop loop;
    QObject::connect(worker.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    clock.start();
    ticker.start();
    worker->start();
    loop.exec();
    ticker.stop();
    // The gap up to the end counts too.
    gapsNs.push_back(host.fFinishedAtNs - lastTickNs);
    std::sort(gapsNs.begin(), gapsNs.end());
    const double gapMs = static_cast<double>(gapsNs.back()) / 1e6;
    const double gap99Ms = static_cast<double>(gapsNs[gapsNs.size() * 99 / 100]) / 1e6;
    const auto longGaps = static_cast<std::size_t>(
        gapsNs.end() - std::upper_bound(gapsNs.begin(), gapsNs.end(),
                                        static_cast<qint64>(kTickGapGoalMs * 1e6)));

    std::size_t requests = 0;
    std::size_t requestBytes = 0;
    for (const linesim::TRequestRecord& record : line.Requests()) {
        ++requests;
        requestBytes += record.fRequest.fFrame.size();
    }
    transport.ClosePort();
    line.Stop();

    if (host.fFinishes != 1 || host.fSteps != addresses || requests != probes) {
        std::fprintf(stderr,
                     "the search did not run as asked: %u finishes, %u steps, %zu requests on the line\n",
                     host.fFinishes, host.fSteps, requests);
        return 2;
    }

    const double wallMs = static_cast<double>(host.fFinishedAtNs) / 1e6;
    const double bareFloorMs = probes * static_cast<double>(kDelayBeforeReadMs + kReadTimeoutMs);
    const double wireMs = static_cast<double>(requestBytes) * kBitsPerByte * 1000.0 / aOptions.fBaudRate;
    const double floorMs = bareFloorMs + wireMs;
    const double ratio = wallMs / floorMs;
    const double bareRatio = wallMs / bareFloorMs;

    std::printf("wall time            %10.1f ms\n", wallMs);
    std::printf("floor                %10.1f ms  (%u x %d ms + wire time %.1f ms of %zu request bytes)\n",
                floorMs, probes, kDelayBeforeReadMs + static_cast<std::int32_t>(kReadTimeoutMs),
                wireMs, requestBytes);
    std::printf("wall / floor         %10.4f     (goal <= %.2f: %s)\n", ratio, kRatioGoal,
                ratio <= kRatioGoal ? "met" : "missed");
    std::printf("wall / bare floor    %10.4f     (without the wire time, which a pseudo-terminal does not take)\n",
                bareRatio);
    std::printf("overhead per probe   %10.3f ms\n", (wallMs - bareFloorMs) / probes);
    std::printf("longest timer gap    %10.1f ms  (timer every %d ms; goal <= %.0f ms: %s)\n", gapMs,
                kTickIntervalMs, kTickGapGoalMs, gapMs <= kTickGapGoalMs ? "met" : "missed");
    std::printf("timer gaps           %10.1f ms at the 99th percentile; %zu of %zu over %.0f ms\n",
                gap99Ms, longGaps, gapsNs.size(), kTickGapGoalMs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    TOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [FROM TILL] [--baud N]   (1 <= FROM <= TILL <= 255)\n", argv[0]);
        return 2;
    }
    try {
        return Run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    }
}
