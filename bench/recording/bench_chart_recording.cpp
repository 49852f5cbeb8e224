// The chart's store of a recording: a recording of 8 sensors at 1 Hz
// (10^7 rows: some 14 days, one row in 1000 failed) written to a file, then
// in the same run `wc -l` over it, and, in a child process of its own so that
// the memory figure is the store's, the file opened into TRecordingStore
// (time, peak resident memory, bytes a reading) and one repaint's data
// (Summarize over 1000 columns) at each wheel step of a zoom from the whole
// fortnight down to one minute; then, where the window is built, the chart
// window itself showing the recording offscreen and zoomed by the same wheel
// steps, each step's whole repaint timed (after the memory figures, so that
// the window's memory is not counted as the store's).
//
//   bench_chart_recording [ROWS] [--file PATH] [--keep] [--reuse]
//
// The file is written first, so both readers find it in the page cache; it
// is removed at the end unless --keep. --reuse reads a file kept by an
// earlier run as it is, if there is one.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "bench_recording_file.h"
#include "recording_store.h"

#ifdef TARVEL_BENCH_CHART_WINDOW
#include <QApplication>
#include <QChartView>
#include <QImage>
#include <QPainter>
#include <ctime>

#include "form_chart.h"
#endif

namespace {

using bench_clock::TClock;

double SecondsSince(TClock::time_point aStart) { return std::chrono::duration<double>(TClock::now() - aStart).count(); }

// CPU time (user and system) of this process, or of its waited-for
// children, in seconds: on a shared machine the wall time also counts the
// waits for a core.
double CpuSeconds(int aWho) {
    rusage usage{};
    getrusage(aWho, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A field of /proc/self/status in kB ("VmHWM", "VmRSS").
long StatusKb(const char* aField) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(aField) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    return -1;
}

#ifdef TARVEL_BENCH_CHART_WINDOW
using bench_clock::MsSince;
using bench_clock::ThreadCpuMs;

double Median(std::vector<double> aValues) {
    std::sort(aValues.begin(), aValues.end());
    return aValues[aValues.size() / 2];
}

double Max(const std::vector<double>& aValues) { return *std::max_element(aValues.begin(), aValues.end()); }

// The chart window (offscreen) showing aStore, zoomed a wheel step (0.8) at a
// time about the middle of the chart from the whole recording down to one
// minute. A step as the window makes it on a wheel turn: ZoomTime (which
// draws anew: the reduced series, axes, ticks and statistics of the visible
// span) and the chart view painted, here into a 1200×600 image. Each step
// five times (zoomed back out untimed between runs): the best of five and
// the first run, in wall and in the thread's CPU time. Returns the max of
// the steps' best of five (wall), or -1.
double RunWindow(const TRecordingStore& aStore, const char* aProgram) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char* argv[] = {const_cast<char*>(aProgram), nullptr};
    QApplication application(argc, argv);

    TFormChart chart;
    chart.resize(1200, 800);
    QChartView* view = chart.ChartView();
    view->resize(1200, 600);
    chart.show();
    QApplication::processEvents();
    QImage image(1200, 600, QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        QPainter painter(&image);
        view->render(&painter, QRectF(0, 0, 1200, 600));
    };

    // Showing it: the sensors listed, the first one drawn whole.
    TClock::time_point start = TClock::now();
    double cpuStart = ThreadCpuMs();
    chart.ShowRecording(&aStore);
    paint();
    const double showing = MsSince(start);
    const double showingCpu = ThreadCpuMs() - cpuStart;
    QApplication::processEvents();
    const TTimeSpan whole = chart.VisibleSpan();
    if (chart.RecordingShown() != &aStore || chart.DrawnPoints(rcX).isEmpty()) return -1;

    std::vector<double> best, bestCpu, bestRedraw, first, firstCpu, pending;
    double width = whole.fTill - whole.fFrom;
    std::size_t points = 0;
    for (bool atWhole = true;; atWhole = false) {
        const double next = atWhole ? width : std::max(60e3, width * 0.8);
        const double factor = next / width;
        double stepBest = INFINITY, stepCpu = INFINITY, stepRedraw = INFINITY;
        for (int run = 0; run < 5; ++run) {
            if (run > 0 && !atWhole) chart.ZoomTime(1 / factor, 0.5);  // back, untimed
            QApplication::processEvents();
            start = TClock::now();
            cpuStart = ThreadCpuMs();
            if (atWhole)
                chart.Redraw();
            else
                chart.ZoomTime(factor, 0.5);
            const double redraw = MsSince(start);
            paint();
            const double ms = MsSince(start);
            const double cpu = ThreadCpuMs() - cpuStart;
            // What the window has left to do after it (its own repaint into
            // the offscreen platform's backing store, layouts): untimed above.
            const TClock::time_point after = TClock::now();
            QApplication::processEvents();
            pending.push_back(MsSince(after));
            if (run == 0) {
                first.push_back(ms);
                firstCpu.push_back(cpu);
                points += std::size_t(chart.DrawnPoints(rcX).size());
            }
            if (ms < stepBest) {
                stepBest = ms;
                stepRedraw = redraw;
            }
            stepCpu = std::min(stepCpu, cpu);
        }
        const TTimeSpan span = chart.VisibleSpan();
        if (std::fabs((span.fTill - span.fFrom) - next) > 1.0) return -1;  // the window did not zoom as asked
        best.push_back(stepBest);
        bestCpu.push_back(stepCpu);
        bestRedraw.push_back(stepRedraw);
        width = next;
        if (width <= 60e3) break;
    }
    std::printf(
        "the chart window offscreen: showing the recording (the first sensor, whole) and its first "
        "paint: %.1f ms (CPU %.1f ms)\n",
        showing, showingCpu);
    std::printf(
        "zoom of the window from %.1f days to 1 min in %zu wheel steps, ZoomTime and the chart view "
        "rendered 1200x600: best of 5 a step: first (whole) %.2f ms, median %.2f ms, max %.2f ms "
        "(thread CPU: median %.2f ms, max %.2f ms; of which ZoomTime's drawing: median %.2f ms, "
        "max %.2f ms); each step's first run: median %.2f ms, max %.2f ms (thread CPU: median %.2f ms, "
        "max %.2f ms); %zu points drawn of X\n",
        (whole.fTill - whole.fFrom) / 86400e3, best.size(), best.front(), Median(best), Max(best), Median(bestCpu),
        Max(bestCpu), Median(bestRedraw), Max(bestRedraw), Median(first), Max(first), Median(firstCpu), Max(firstCpu),
        points);
    std::printf("  the window's own events after a step (untimed above): median %.2f ms, max %.2f ms\n",
                Median(pending), Max(pending));
    std::printf("@window-max %.6f\n@window-first-max %.6f\n", Max(best), Max(first));
    return Max(best);
}
#endif

// The child: opens the file into the store and zooms.
int RunChild(const std::string& aPath, const char* aProgram) {
    const long hwmBefore = StatusKb("VmHWM");
    TRecordingStore store;
    std::atomic<bool> cancel{false};
    const double cpu = CpuSeconds(RUSAGE_SELF);
    const TClock::time_point start = TClock::now();
    const TRecordReadResult result = LoadRecording(aPath, store, cancel);
    const double opening = SecondsSince(start);
    const double openingCpu = CpuSeconds(RUSAGE_SELF) - cpu;
    const long hwmAfter = StatusKb("VmHWM");
    if (result.fFailure != rrfNone) {
        std::fprintf(stderr, "the reader failed: %d\n", int(result.fFailure));
        return 1;
    }
    const double readings = double(store.Readings());
    std::printf("open into the store: %.2f s (CPU %.2f s), %llu rows, %llu skipped, %zu sensors\n", opening, openingCpu,
                static_cast<unsigned long long>(result.fRows), static_cast<unsigned long long>(result.fSkipped),
                store.Keys().size());
    std::printf(
        "memory: peak resident %ld kB before, %ld kB after: %.1f bytes a reading "
        "(the store's own count: %.1f bytes a reading)\n",
        hwmBefore, hwmAfter, double(hwmAfter - hwmBefore) * 1024.0 / readings, double(store.MemoryBytes()) / readings);
    std::printf("@cpu %.3f\n@opening %.3f\n@bytes %.2f\n", openingCpu, opening,
                double(hwmAfter - hwmBefore) * 1024.0 / readings);

    // The first sensor, as the chart shows it: the whole recording, then a
    // wheel step (0.8) at a time about its middle down to one minute; each
    // step one repaint's data, 1000 columns.
    const TRecordingSeries* series = store.Find(store.Keys().front());
    const TTimeSpan whole = series->TimeRange();
    const double middle = (whole.fFrom + whole.fTill) / 2;
    double width = whole.fTill - whole.fFrom;
    std::vector<double> steps, firstRuns;
    std::size_t points = 0;
    double oneMinute = 0.0;
    TClock::time_point begin = TClock::now();
    const TAxisStatistics all = series->Statistics(whole, rcX);
    const double wholeStatistics = SecondsSince(begin);
    for (;;) {
        const TTimeSpan span{middle - width * 0.37, middle + width * 0.63};
        // The best of five: a step's own cost, without the waits for a core
        // that a shared machine adds (the first run's wall time is kept too).
        double best = INFINITY;
        for (int run = 0; run < 5; ++run) {
            begin = TClock::now();
            const TSpanSummary summary = series->Summarize(span, 1000);
            const double ms = SecondsSince(begin) * 1e3;
            best = std::min(best, ms);
            if (run == 0) {
                firstRuns.push_back(ms);
                points += summary.fReduced[rcX].size();
            }
        }
        steps.push_back(best);
        if (width <= 60e3) {
            // The last step again, a hundred times: its median.
            std::vector<double> again;
            for (int i = 0; i < 100; ++i) {
                begin = TClock::now();
                const TSpanSummary repeat = series->Summarize(span, 1000);
                again.push_back(SecondsSince(begin) * 1e3);
                points += repeat.fReduced[rcX].size();
            }
            std::nth_element(again.begin(), again.begin() + 50, again.end());
            oneMinute = again[50];
            break;
        }
        width = std::max(60e3, width * 0.8);
    }
    std::vector<double> sorted = steps;
    std::sort(sorted.begin(), sorted.end());
    const double firstRunMax = *std::max_element(firstRuns.begin(), firstRuns.end());
    std::printf("statistics of the whole fortnight of a sensor (%zu readings, n=%zu): %.3f ms\n", series->Size(),
                all.fCount, wholeStatistics * 1e3);
    std::printf(
        "zoom from %.1f days to 1 min in %zu wheel steps, Summarize over 1000 columns: "
        "best of 5 a step: first (whole) %.3f ms, median %.3f ms, max %.3f ms; at 1 min %.3f ms "
        "(median of 100); the max of each step's first run %.3f ms; %zu points\n",
        (whole.fTill - whole.fFrom) / 86400e3, steps.size(), steps.front(), sorted[sorted.size() / 2], sorted.back(),
        oneMinute, firstRunMax, points);
    std::printf("@zoom-max %.3f\n@zoom-minute %.3f\n", sorted.back(), oneMinute);
#ifdef TARVEL_BENCH_CHART_WINDOW
    // The window last: the figures above are printed and its memory comes
    // after the peak measured for the store.
    std::fflush(stdout);
    if (RunWindow(store, aProgram) < 0) {
        std::fprintf(stderr, "the chart window did not show the recording as asked\n");
        return 1;
    }
#else
    (void)aProgram;
#endif
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return RunChild(argv[2], argv[0]);
    TBenchFileOptions options;
    if (!ParseBenchFileOptions(argc, argv, "bench_chart_recording", "tarvel_bench_chart_recording.csv", options))
        return 2;
    const long long rows = options.fRows;
    const std::string path = options.fPath;
    const bool keep = options.fKeep, reuse = options.fReuse;
    const TClock::time_point start = TClock::now();
    const bool written = !(reuse && std::filesystem::exists(path));
    if (written && !WriteRecording(path, rows)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    const auto bytes = std::filesystem::file_size(path);
    std::printf("recording: %lld rows, %d sensors, %.1f MB, %s %.1f s: %s\n", rows, kBenchSensors, double(bytes) / 1e6,
                written ? "written in" : "kept from an earlier run;", SecondsSince(start), path.c_str());

    const double wcCpu0 = CpuSeconds(RUSAGE_CHILDREN);
    const double wc1 = TimeWcL(path);
    const double wcCpu1 = CpuSeconds(RUSAGE_CHILDREN) - wcCpu0;
    // The child: a process of its own, started afresh, so that its peak
    // resident memory is the store's and the reader's.
    std::fflush(stdout);
    int pipes[2];
    if (pipe(pipes) != 0) return 1;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipes[1], STDOUT_FILENO);
        close(pipes[0]);
        close(pipes[1]);
        execl("/proc/self/exe", argv[0], "--child", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipes[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = read(pipes[0], buffer, sizeof buffer)) > 0;) output.append(buffer, std::size_t(got));
    close(pipes[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const double wcCpu2 = CpuSeconds(RUSAGE_CHILDREN);
    const double wc2 = TimeWcL(path);
    const double wcCpu = std::min(wcCpu1, CpuSeconds(RUSAGE_CHILDREN) - wcCpu2);
    const double wc = std::min(wc1, wc2);

    // The child's lines, its figures (the lines that start with @) kept back.
    double openingCpu = -1, opening = -1, perReading = -1, zoomMax = -1, zoomMinute = -1;
    double windowMax = -1, windowFirstMax = -1;
    std::size_t at = 0;
    while (at < output.size()) {
        const std::size_t end = std::min(output.find('\n', at), output.size());
        const std::string line = output.substr(at, end - at);
        at = end + 1;
        if (line.empty() || line[0] != '@') {
            std::printf("%s\n", line.c_str());
            continue;
        }
        const double value = std::atof(line.c_str() + line.find(' ') + 1);
        if (line.rfind("@cpu", 0) == 0)
            openingCpu = value;
        else if (line.rfind("@opening", 0) == 0)
            opening = value;
        else if (line.rfind("@bytes", 0) == 0)
            perReading = value;
        else if (line.rfind("@zoom-max", 0) == 0)
            zoomMax = value;
        else if (line.rfind("@zoom-minute", 0) == 0)
            zoomMinute = value;
        else if (line.rfind("@window-max", 0) == 0)
            windowMax = value;
        else if (line.rfind("@window-first-max", 0) == 0)
            windowFirstMax = value;
    }
    if (!keep) std::filesystem::remove(path);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || opening < 0) {
        std::fprintf(stderr, "the child failed\n");
        return 1;
    }
    std::printf("wc -l: %.2f s, %.2f s: opening / wc -l = %.1f (goal: 10 at most)\n", wc1, wc2,
                wc > 0 ? opening / wc : 0.0);
    std::printf("CPU time: opening %.2f s, wc -l %.2f s (the better run): opening / wc -l = %.1f\n", openingCpu, wcCpu,
                wcCpu > 0 ? openingCpu / wcCpu : 0.0);
    std::printf(
        "goals: opening within 10x wc -l: %s; <= 32 bytes a reading: %s (%.1f); a zoomed repaint's "
        "data under 16 ms: %s (max %.3f ms, at 1 min %.3f ms)\n",
        wc > 0 && opening <= 10 * wc ? "met" : "missed", perReading <= 32 ? "met" : "missed", perReading,
        zoomMax < 16 ? "met" : "missed", zoomMax, zoomMinute);
    if (windowMax >= 0)
        std::printf(
            "goal: the window's repaint at a wheel step (ZoomTime and the chart view rendered) under "
            "16 ms: %s (max of the steps' best of 5 %.2f ms; max of their first runs %.2f ms)\n",
            windowMax < 16 ? "met" : "missed", windowMax, windowFirstMax);
    return 0;
}
