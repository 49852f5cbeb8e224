// The fast exchange against the classic one, in the same run, on the
// simulated line with a 5 ms sensor turnaround, through the line engine and
// both real driver libraries (the two families' own, copied into a folder of
// this benchmark's: no other family's), as the window and tarvel-cli use them.
//
//   bench_fast cycle [CYCLES]       one poll cycle (X, Y, temperatures) of each
//                                   family at 115200 and at 9600 bit/s
//   bench_fast scan [CLASSIC_TILL]  a search of 1 ... 255 with both drivers at
//                                   115200 bit/s: fast with a 20 ms answer
//                                   wait; classic at the window's defaults
//                                   (delay 500 ms, timeout 150 ms) on
//                                   1 ... CLASSIC_TILL (default 4), its time
//                                   per probe taken for the whole range
//   bench_fast cpu [SECONDS]        CPU of this process (getrusage) while it
//                                   polls both sensors back to back
//
// The line runs in a process of its own (tarvel-linesim of this build), so
// that its work is not counted as the client's CPU. It paces both directions
// at the line speed, 10 bits a byte, and each sensor starts its answer 5 ms
// after the request has crossed the wire; a pseudo-terminal has no speed of
// its own, so this is the wire time there is.
// Note that the second family cannot run at 115200 bit/s on a real line
// (its fastest speed is 38400); the simulated line lets it, for comparison.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "line_engine.h"

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

constexpr const char* kFolder = TARVEL_BENCH_DRIVER_FOLDER;
constexpr const char* kLineProgram = TARVEL_BENCH_LINESIM;
constexpr double kTurnaroundMs = 5.0;
constexpr double kBitsPerByte = 10.0;
constexpr std::int32_t kOpenTimeoutMs = 1000;  // what the window opens with
constexpr std::int32_t kClassicDelayMs = 500;  // the window's defaults
constexpr std::uint32_t kClassicTimeoutMs = 150;
constexpr std::int32_t kFastWaitMs = 20;        // the fast scan's answer wait
constexpr std::int32_t kFastCycleWaitMs = 500;  // the delay field's default, as a fast answer wait
constexpr int kBetweenCyclesMs = 20;
constexpr std::uint8_t kRT40Address = 100;
constexpr std::uint8_t kZLTAddress = 200;

// Bytes on the wire for one poll cycle (request + answer of X, Y and the
// temperatures): the first family's requests are 5 bytes, its angle answers
// 9 and its temperature answer 13; the second family's requests are 8, its
// angle answers 13 and its temperature answer 9.
constexpr double kRT40CycleBytes = (5 + 9) + (5 + 9) + (5 + 13);
constexpr double kZLTCycleBytes = (8 + 13) + (8 + 13) + (8 + 9);

double Ms(TClock::duration aDuration) { return std::chrono::duration<double, std::milli>(aDuration).count(); }

double Median(std::vector<double> aValues) {
    std::sort(aValues.begin(), aValues.end());
    return aValues.empty() ? 0.0 : aValues[aValues.size() / 2];
}

double Percentile(std::vector<double> aValues, double aFraction) {
    std::sort(aValues.begin(), aValues.end());
    return aValues.empty() ? 0.0 : aValues[static_cast<std::size_t>(aFraction * double(aValues.size() - 1))];
}

double CpuSeconds(int aWho) {
    rusage usage{};
    ::getrusage(aWho, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// tarvel-linesim with a sensor of each family at one speed, reached through
// a fixed link.
class TLineProcess {
public:
    explicit TLineProcess(std::uint32_t aBaudRate) {
        fLink = "/tmp/tarvel-bench-fast-" + std::to_string(::getpid());
        const std::string program = kLineProgram;
        const std::string turnaround = "+" + std::to_string(int(kTurnaroundMs)) + "ms";
        const std::string speed = "@" + std::to_string(aBaudRate);
        std::vector<std::string> args = {program,
                                         "--sensor",
                                         "rt40:" + std::to_string(kRT40Address) + speed + turnaround,
                                         "--sensor",
                                         "zlt:" + std::to_string(kZLTAddress) + speed + turnaround,
                                         "--link",
                                         fLink};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&fPid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) fPid = -1;
        ::posix_spawn_file_actions_destroy(&actions);
        struct stat info {};
        for (int i = 0; i < 500 && fPid > 0 && ::lstat(fLink.c_str(), &info) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~TLineProcess() {
        if (fPid <= 0) return;
        ::kill(fPid, SIGTERM);
        int status = 0;
        ::waitpid(fPid, &status, 0);
    }
    bool Running() const {
        struct stat info {};
        return fPid > 0 && ::lstat(fLink.c_str(), &info) == 0;
    }
    const std::string& Path() const { return fLink; }

private:
    pid_t fPid = -1;
    std::string fLink;
};

// Times each command on the engine's thread, from its start to its report.
class TBenchListener final : public TLineListener {
public:
    void CommandStarted(TLineCommandId, TLineCommandKind) override {
        std::lock_guard<std::mutex> guard(fLock);
        fStarted = TClock::now();
    }
    void PortOpenDone(const TPortOpenResult& aResult) override {
        std::lock_guard<std::mutex> guard(fLock);
        fOpened = aResult.fOpened;
    }
    void SearchFinished(const TFoundSensors& aSensors, bool) override {
        std::lock_guard<std::mutex> guard(fLock);
        fFound = aSensors;
        fLastMs = Ms(TClock::now() - fStarted);
    }
    void PollCycleDone(const TPollReading& aReading) override {
        std::lock_guard<std::mutex> guard(fLock);
        fLastMs = Ms(TClock::now() - fStarted);
        fLastOK = aReading.fResultX == crOK && aReading.fResultY == crOK && aReading.fResultT == crOK;
    }
    void LineIdle() override {
        std::lock_guard<std::mutex> guard(fLock);
        ++fIdles;
        fChanged.notify_all();
    }

    // Waits for the line to fall idle after what was posted since the last wait.
    void AwaitIdle() {
        std::unique_lock<std::mutex> guard(fLock);
        fChanged.wait(guard, [this] { return fIdles > fSeen; });
        fSeen = fIdles;
    }

    std::mutex fLock;
    std::condition_variable fChanged;
    int fIdles = 0;
    int fSeen = 0;
    TClock::time_point fStarted{};
    bool fOpened = false;
    TFoundSensors fFound;
    double fLastMs = 0.0;
    bool fLastOK = false;
};

// An engine with both drivers on the line, opened in the mode asked.
struct TBenchLine {
    TBenchLine(const TLineProcess& aLine, std::uint32_t aBaudRate, bool aFast, std::int32_t aDelayMs)
        : fEngine(fListener) {
        fDrivers = fEngine.LoadDrivers(kFolder);
        fEngine.OpenPort(aLine.Path(), aBaudRate, aDelayMs, kOpenTimeoutMs, {.fFastExchange = aFast});
        fListener.AwaitIdle();
    }
    bool Ready() const { return fDrivers.size() == 2 && fListener.fOpened; }

    TBenchListener fListener;
    TLineEngine fEngine;
    std::vector<std::string> fDrivers;
};

const char* ModeName(bool aFast) { return aFast ? "fast" : "classic"; }

// --- cycle -------------------------------------------------------------------

bool RunCycles(int aCycles) {
    std::printf(
        "One poll cycle (X, Y, temperatures) from its start to its report on the engine's thread, %d ms\n"
        "after the one before; sensor turnaround %.0f ms\n",
        kBetweenCyclesMs, kTurnaroundMs);
    std::printf(
        "| speed | family | classic median | fast median | fast p90 | classic / fast | floor 3 x (wire + turnaround) | fast / floor |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    bool ok = true;
    for (const std::uint32_t baudRate : {115200u, 9600u}) {
        const TLineProcess line(baudRate);
        if (!line.Running()) {
            std::fprintf(stderr, "tarvel-linesim did not start\n");
            return false;
        }
        double results[2][2] = {};  // [mode][family]
        double p90[2][2] = {};
        for (const bool fast : {false, true}) {
            TBenchLine bench(line, baudRate, fast, fast ? kFastCycleWaitMs : kClassicDelayMs);
            if (!bench.Ready()) {
                std::fprintf(stderr, "the %s line did not open\n", ModeName(fast));
                return false;
            }
            const TFoundSensor sensors[] = {bench.fEngine.AddFoundSensor(0, kRT40Address),
                                            bench.fEngine.AddFoundSensor(1, kZLTAddress)};
            const int cycles = fast ? aCycles : std::max(3, aCycles / 10);
            for (int family = 0; family < 2; ++family) {
                std::vector<double> times;
                for (int i = 0; i < cycles + 1; ++i) {
                    // One cycle at a time, as after an interval: the guard
                    // after the cycle before has passed (back to back see cpu).
                    std::this_thread::sleep_for(std::chrono::milliseconds(kBetweenCyclesMs));
                    bench.fEngine.PollCycle(sensors[family]);
                    bench.fListener.AwaitIdle();
                    if (!bench.fListener.fLastOK) {
                        std::fprintf(stderr, "%s cycle %d of family %d failed\n", ModeName(fast), i, family);
                        ok = false;
                    }
                    if (i > 0) times.push_back(bench.fListener.fLastMs);  // the first warms up
                }
                results[fast][family] = Median(times);
                p90[fast][family] = Percentile(times, 0.9);
            }
        }
        for (int family = 0; family < 2; ++family) {
            const double bytes = family == 0 ? kRT40CycleBytes : kZLTCycleBytes;
            const double floorMs = bytes * kBitsPerByte * 1000.0 / baudRate + 3 * kTurnaroundMs;
            std::printf("| %u | %s | %.1f ms | %.2f ms | %.2f ms | %.0f | %.2f ms | %.3f |\n", baudRate,
                        family == 0 ? "RT40" : "ZLT", results[0][family], results[1][family], p90[1][family],
                        results[0][family] / results[1][family], floorMs, results[1][family] / floorMs);
        }
    }
    return ok;
}

// --- scan --------------------------------------------------------------------

bool RunScan(unsigned aClassicTill) {
    constexpr std::uint32_t kBaudRate = 115200;
    const TLineProcess line(kBaudRate);
    if (!line.Running()) {
        std::fprintf(stderr, "tarvel-linesim did not start\n");
        return false;
    }
    // Probes of a whole search: the first driver at every address, the
    // second wherever the first found nobody.
    constexpr double kWholeProbes = 255 + 254;

    double fastMs = 0.0;
    bool foundBoth = false;
    {
        TBenchLine fast(line, kBaudRate, true, kFastWaitMs);
        if (!fast.Ready()) {
            std::fprintf(stderr, "the fast line did not open\n");
            return false;
        }
        fast.fEngine.StartSearch(-1, 1, 255, kFastWaitMs);
        fast.fListener.AwaitIdle();
        fastMs = fast.fListener.fLastMs;
        const TFoundSensors& found = fast.fListener.fFound;
        foundBoth = found.size() == 2 && found[0].fAddress == kRT40Address && found[1].fAddress == kZLTAddress;
    }
    double classicPartMs = 0.0;
    {
        TBenchLine classic(line, kBaudRate, false, kClassicDelayMs);
        if (!classic.Ready()) {
            std::fprintf(stderr, "the classic line did not open\n");
            return false;
        }
        classic.fEngine.StartSearch(-1, 1, static_cast<std::uint8_t>(aClassicTill), kClassicTimeoutMs);
        classic.fListener.AwaitIdle();
        classicPartMs = classic.fListener.fLastMs;
    }
    const double classicProbes = 2.0 * aClassicTill;  // nobody answers below 100
    const double classicMs = classicPartMs / classicProbes * kWholeProbes;

    std::printf("Search 1 ... 255, both drivers, 115200 bit/s, RT40 at %d and ZLT at %d\n", kRT40Address, kZLTAddress);
    std::printf("| mode | settings | wall time | per probe | found |\n|---|---|---|---|---|\n");
    std::printf("| fast | answer wait %d ms, timeout %d ms | %.2f s | %.2f ms | %s |\n", kFastWaitMs, kFastWaitMs,
                fastMs / 1000.0, fastMs / kWholeProbes, foundBoth ? "both" : "NOT BOTH");
    std::printf(
        "| classic | delay %d ms, timeout %u ms (1 ... %u measured: %.2f s, %.0f probes) | %.1f s "
        "(extrapolated) | %.1f ms | - |\n",
        kClassicDelayMs, kClassicTimeoutMs, aClassicTill, classicPartMs / 1000.0, classicProbes, classicMs / 1000.0,
        classicPartMs / classicProbes);
    std::printf("classic / fast: %.1f\n", classicMs / fastMs);
    return foundBoth;
}

// --- cpu ---------------------------------------------------------------------

bool RunCpu(int aSeconds) {
    constexpr std::uint32_t kBaudRate = 115200;
    const TLineProcess line(kBaudRate);
    if (!line.Running()) {
        std::fprintf(stderr, "tarvel-linesim did not start\n");
        return false;
    }
    std::printf("Polling both sensors in turn, back to back, %d s each mode, 115200 bit/s\n", aSeconds);
    std::printf(
        "| mode | cycles | cycles/s | mean cycle | CPU of this process | of one core |\n|---|---|---|---|---|---|\n");
    bool ok = true;
    for (const bool fast : {false, true}) {
        TBenchLine bench(line, kBaudRate, fast, fast ? kFastCycleWaitMs : kClassicDelayMs);
        if (!bench.Ready()) {
            std::fprintf(stderr, "the %s line did not open\n", ModeName(fast));
            return false;
        }
        const TFoundSensor sensors[] = {bench.fEngine.AddFoundSensor(0, kRT40Address),
                                        bench.fEngine.AddFoundSensor(1, kZLTAddress)};
        const double cpuStart = CpuSeconds(RUSAGE_SELF);
        const auto start = TClock::now();
        const auto end = start + std::chrono::seconds(aSeconds);
        int cycles = 0;
        int failed = 0;
        while (TClock::now() < end) {
            bench.fEngine.PollCycle(sensors[cycles % 2]);
            bench.fListener.AwaitIdle();
            failed += bench.fListener.fLastOK ? 0 : 1;
            ++cycles;
        }
        const double wall = std::chrono::duration<double>(TClock::now() - start).count();
        const double cpu = CpuSeconds(RUSAGE_SELF) - cpuStart;
        std::printf("| %s | %d (%d failed) | %.1f | %.2f ms | %.3f s in %.1f s | %.2f %% |\n", ModeName(fast), cycles,
                    failed, cycles / wall, 1000.0 * wall / cycles, cpu, wall, 100.0 * cpu / wall);
        ok = ok && failed == 0;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    const int number = argc > 2 ? std::atoi(argv[2]) : 0;
    bool ok = false;
    if (what == "cycle")
        ok = RunCycles(number > 0 ? number : 50);
    else if (what == "scan")
        ok = RunScan(number > 0 && number < kRT40Address ? unsigned(number) : 4u);
    else if (what == "cpu")
        ok = RunCpu(number > 0 ? number : 10);
    else {
        std::fprintf(stderr, "usage: bench_fast cycle [CYCLES] | scan [CLASSIC_TILL] | cpu [SECONDS]\n");
        return 2;
    }
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
