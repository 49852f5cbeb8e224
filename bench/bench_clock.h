// The clocks the benchmarks read: wall time since a start, and the calling
// thread's CPU time (on a machine shared with other work the wall time also
// counts the waits for a core; the CPU time does not). POSIX.
#pragma once

#include <chrono>
#include <ctime>

namespace bench_clock {

using TClock = std::chrono::steady_clock;

inline double MsSince(TClock::time_point aStart) {
    return std::chrono::duration<double, std::milli>(TClock::now() - aStart).count();
}

inline double ThreadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

}  // namespace bench_clock
