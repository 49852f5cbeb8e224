// A recording of 8 sensors at 1 Hz (10^7 rows: some 14 days) written to a
// file, then read back by ReadRecording with each sensor's statistics summed
// up, timed against `wc -l` over the same file in the same run; the peak
// memory of the process (ru_maxrss) at the end.
//
//   bench_record_reader [ROWS] [--file PATH] [--keep] [--reuse]
//
// The file is written first, so both readers find it in the page cache;
// it is removed at the end unless --keep. --reuse reads a file kept by an
// earlier run as it is, if there is one.
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "bench_recording_file.h"
#include "command_result.h"
#include "data_text.h"
#include "reading_stats.h"
#include "record_reader.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kSensors = kBenchSensors;

double SecondsSince(TClock::time_point aStart) { return std::chrono::duration<double>(TClock::now() - aStart).count(); }

// CPU time (user and system) of this process, and of its waited-for
// children, in seconds: on a shared machine the wall time also counts the
// waits for a core.
double CpuSeconds(int aWho) {
    rusage usage{};
    getrusage(aWho, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakMemoryKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    TBenchFileOptions options;
    if (!ParseBenchFileOptions(argc, argv, "bench_record_reader", "tarvel_bench_recording.csv", options)) return 2;
    const long long rows = options.fRows;
    const std::string path = options.fPath;
    const bool keep = options.fKeep, reuse = options.fReuse;

    TClock::time_point start = TClock::now();
    const bool written = !(reuse && std::filesystem::exists(path));
    if (written && !WriteRecording(path, rows)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    const double writing = SecondsSince(start);
    const auto bytes = std::filesystem::file_size(path);
    std::printf("recording: %lld rows, %d sensors, %.1f MB, %s %.1f s: %s\n", rows, kSensors, double(bytes) / 1e6,
                written ? "written in" : "kept from an earlier run;", writing, path.c_str());
    const long memoryBefore = PeakMemoryKb();

    // wc -l, the reader, wc -l again: the better of the two wc runs counts.
    const double wcCpu0 = CpuSeconds(RUSAGE_CHILDREN);
    const double wc1 = TimeWcL(path);
    const double wcCpu1 = CpuSeconds(RUSAGE_CHILDREN);
    const double readerCpu0 = CpuSeconds(RUSAGE_SELF);
    start = TClock::now();
    std::array<std::array<TStatisticsSum, 4>, 256> sums{};
    const TRecordReadResult result = ReadRecording(path, [&sums](const TRecordRow& aRow) {
        auto& sensor = sums[aRow.fAddress];
        sensor[0].Add(aRow.fX);
        sensor[1].Add(aRow.fY);
        sensor[2].Add(aRow.fTemp1);
        sensor[3].Add(aRow.fTemp2);
        return true;
    });
    const double read = SecondsSince(start);
    const double readerCpu = CpuSeconds(RUSAGE_SELF) - readerCpu0;
    const double wcCpu2 = CpuSeconds(RUSAGE_CHILDREN);
    const double wc2 = TimeWcL(path);
    const double wcCpu = std::min(wcCpu1 - wcCpu0, CpuSeconds(RUSAGE_CHILDREN) - wcCpu2);
    const double wc = wc1 < 0 || wc2 < 0 ? -1.0 : std::min(wc1, wc2);

    if (result.fFailure != rrfNone) {
        std::fprintf(stderr, "the reader failed: %d\n", int(result.fFailure));
        return 1;
    }
    const TAxisStatistics x1 = sums[1][0].Result();
    std::printf("reader: %llu rows, %llu skipped, %.2f s (%.0f rows/s, %.0f MB/s); sensor 1 x: n=%zu mean=%s sd=%s\n",
                static_cast<unsigned long long>(result.fRows), static_cast<unsigned long long>(result.fSkipped), read,
                double(result.fRows) / read, double(bytes) / 1e6 / read, x1.fCount, NumberText(x1.fMean).c_str(),
                NumberText(x1.fDeviation).c_str());
    std::printf("wc -l: %.2f s, %.2f s: reader / wc -l = %.1f\n", wc1, wc2, wc > 0 ? read / wc : 0.0);
    std::printf("CPU time: reader %.2f s, wc -l %.2f s (the better run): reader / wc -l = %.1f\n", readerCpu, wcCpu,
                wcCpu > 0 ? readerCpu / wcCpu : 0.0);
    std::printf("peak memory (ru_maxrss): %ld kB after writing, %ld kB after reading\n", memoryBefore, PeakMemoryKb());
    if (!keep) std::filesystem::remove(path);
    return result.fRows == static_cast<unsigned long long>(rows) ? 0 : 1;
}
