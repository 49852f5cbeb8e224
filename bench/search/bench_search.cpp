// How close an address-range search comes to the time its settings impose,
// and whether the client's thread stays free meanwhile.
//
// A search of FROM ... TILL by the line engine with every family's driver
// library ("Авто", loaded from the program's folder) over a simulated line
// with no sensor on it, through the real transport with the shortest delay
// before read (100 ms) and read timeout (5 ms). Every probe then costs the
// delay plus the timeout, so the floor is
//     probes * (100 + 5) ms  [+ the wire time of the requests]
// and the ratio of the wall time to it shows the engine's and the
// transport's own overhead. Meanwhile the main thread, which posted the
// search, ticks every 10 ms and notes the longest gap between its ticks.
// No Qt here: the engine has none either.
//
//   bench_search [FROM TILL] [--baud N]      (default 1 255, 115200 bit/s)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "line_engine.h"
#include "linesim.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr std::int32_t kDelayBeforeReadMs = 100;
constexpr std::uint32_t kReadTimeoutMs = 5;
constexpr std::int32_t kOpenTimeoutMs = 1000;  // what the window opens with
constexpr auto kTickInterval = std::chrono::milliseconds(10);
constexpr double kRatioGoal = 1.02;
constexpr double kTickGapGoalMs = 50.0;
constexpr double kBitsPerByte = 10.0;  // start, 8 data, stop
constexpr unsigned kDriverCount = TARVEL_BENCH_DRIVER_COUNT;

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

double Ms(TClock::duration aDuration) { return std::chrono::duration<double, std::milli>(aDuration).count(); }

// Counts what the engine reports and notes when the search finished.
class TBenchListener final : public TLineListener {
public:
    void PortOpenDone(const TPortOpenResult& aResult) override {
        {
            const std::lock_guard<std::mutex> guard(fLock);
            fOpened = aResult.fOpened;
            fOpenDone = true;
        }
        fChanged.notify_all();
    }
    void CommandFailed(TLineCommandId, TLineCommandKind, const std::string& aMessage) override {
        std::fprintf(stderr, "a command failed: %s\n", aMessage.c_str());
        ++fFailures;
    }
    void SearchStep(std::uint8_t) override { ++fSteps; }
    void SearchFound(const TFoundSensor& aSensor) override {
        ++fFound;
        std::fprintf(stderr, "unexpected find at address %u\n", aSensor.fAddress);
    }
    void SearchFinished(const TFoundSensors&, bool aStopped) override {
        fFinishedAt = TClock::now();
        fStopped = aStopped;
        ++fFinishes;
        fFinished.store(true, std::memory_order_release);
    }

    // True once the port's opening has been reported, with its outcome.
    bool AwaitOpen() {
        std::unique_lock<std::mutex> guard(fLock);
        fChanged.wait(guard, [this] { return fOpenDone; });
        return fOpened;
    }

    std::atomic<unsigned> fSteps{0};
    std::atomic<unsigned> fFound{0};
    std::atomic<unsigned> fFailures{0};
    std::atomic<unsigned> fFinishes{0};
    // Written before fFinished is set, read after it is seen.
    TClock::time_point fFinishedAt{};
    bool fStopped = false;
    std::atomic<bool> fFinished{false};

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fOpenDone = false;
    bool fOpened = false;
};

int Run(const TOptions& aOptions) {
    linesim::TLineSim line({});  // a line on which nobody answers
    line.Start();

    TBenchListener listener;
    // Last out: the engine joins its thread before the listener goes.
    TLineEngine engine(listener);
    const std::vector<std::string> drivers = engine.LoadDrivers(TARVEL_BENCH_DRIVER_FOLDER "/");
    if (drivers.size() != kDriverCount) {
        std::fprintf(stderr, "%zu drivers loaded from %s, not %u\n", drivers.size(), TARVEL_BENCH_DRIVER_FOLDER,
                     kDriverCount);
        return 2;
    }
    engine.OpenPort(line.ClientPath(), aOptions.fBaudRate, kDelayBeforeReadMs, kOpenTimeoutMs);
    if (!listener.AwaitOpen()) {
        std::fprintf(stderr, "cannot open %s\n", line.ClientPath().c_str());
        return 2;
    }
    const unsigned addresses = aOptions.fTill - aOptions.fFrom + 1;
    const unsigned probes = addresses * kDriverCount;

    std::printf("search %u ... %u, %u drivers, %u probes, delay %d ms, timeout %u ms, %u bit/s\n", aOptions.fFrom,
                aOptions.fTill, kDriverCount, probes, kDelayBeforeReadMs, kReadTimeoutMs, aOptions.fBaudRate);
    std::fflush(stdout);

    // The client's thread: how long does it go without serving its timer?
    // It ticks on a 10 ms grid; a late tick takes the next one 10 ms after
    // itself, as a timer of an event loop does.
    std::vector<double> gapsMs;
    gapsMs.reserve(static_cast<std::size_t>(probes) * 12 + 16);
    const TClock::time_point start = TClock::now();
    engine.StartSearch(-1, static_cast<std::uint8_t>(aOptions.fFrom), static_cast<std::uint8_t>(aOptions.fTill),
                       kReadTimeoutMs);
    TClock::time_point lastTick = start;
    TClock::time_point nextTick = start + kTickInterval;
    while (!listener.fFinished.load(std::memory_order_acquire)) {
        std::this_thread::sleep_until(nextTick);
        const TClock::time_point now = TClock::now();
        gapsMs.push_back(Ms(now - lastTick));
        lastTick = now;
        nextTick += kTickInterval;
        if (nextTick <= now) nextTick = now + kTickInterval;
    }
    // The gap up to the end counts too.
    const TClock::time_point finishedAt = listener.fFinishedAt;
    if (finishedAt > lastTick) gapsMs.push_back(Ms(finishedAt - lastTick));
    std::sort(gapsMs.begin(), gapsMs.end());
    const double gapMs = gapsMs.back();
    const double gap99Ms = gapsMs[gapsMs.size() * 99 / 100];
    const auto longGaps =
        static_cast<std::size_t>(gapsMs.end() - std::upper_bound(gapsMs.begin(), gapsMs.end(), kTickGapGoalMs));

    std::size_t requests = 0;
    std::size_t requestBytes = 0;
    for (const linesim::TRequestRecord& record : line.Requests()) {
        ++requests;
        requestBytes += record.fRequest.fFrame.size();
    }

    if (listener.fFinishes != 1 || listener.fStopped || listener.fFailures != 0 || listener.fSteps != addresses ||
        requests != probes) {
        std::fprintf(stderr,
                     "the search did not run as asked: %u finishes, %u failures, %u steps, %zu requests on the line\n",
                     listener.fFinishes.load(), listener.fFailures.load(), listener.fSteps.load(), requests);
        return 2;
    }

    const double wallMs = Ms(finishedAt - start);
    const double bareFloorMs = probes * static_cast<double>(kDelayBeforeReadMs + kReadTimeoutMs);
    const double wireMs = static_cast<double>(requestBytes) * kBitsPerByte * 1000.0 / aOptions.fBaudRate;
    const double floorMs = bareFloorMs + wireMs;
    const double ratio = wallMs / floorMs;
    const double bareRatio = wallMs / bareFloorMs;

    std::printf("wall time            %10.1f ms  (search posted to its end reported)\n", wallMs);
    std::printf("floor                %10.1f ms  (%u x %d ms + wire time %.1f ms of %zu request bytes)\n", floorMs,
                probes, kDelayBeforeReadMs + static_cast<std::int32_t>(kReadTimeoutMs), wireMs, requestBytes);
    std::printf("wall / floor         %10.4f     (goal <= %.2f: %s)\n", ratio, kRatioGoal,
                ratio <= kRatioGoal ? "met" : "missed");
    std::printf("wall / bare floor    %10.4f     (without the wire time, which a pseudo-terminal does not take)\n",
                bareRatio);
    std::printf("overhead per probe   %10.3f ms\n", (wallMs - bareFloorMs) / probes);
    std::printf("longest timer gap    %10.1f ms  (timer every %lld ms; goal <= %.0f ms: %s)\n", gapMs,
                static_cast<long long>(kTickInterval.count()), kTickGapGoalMs,
                gapMs <= kTickGapGoalMs ? "met" : "missed");
    std::printf("timer gaps           %10.1f ms at the 99th percentile; %zu of %zu over %.0f ms\n", gap99Ms, longGaps,
                gapsMs.size(), kTickGapGoalMs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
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
