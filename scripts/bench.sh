#!/usr/bin/env bash
# Builds the benchmarks without sanitizers and runs them (on demand, never in CI).
#
#   scripts/bench.sh transport [EXCHANGES] [-v]     exchanges against the simulated line
#   scripts/bench.sh search [FROM TILL] [--baud N]  a search by the line engine over a silent simulated line
#   scripts/bench.sh window-search [FROM TILL] [--baud N]
#                                                   the same search started by the window's command
#   scripts/bench.sh window-poll [CYCLES] [--search FROM TILL]
#                                                   the window's thread while it polls a sensor and searches
#   scripts/bench.sh chart [REPAINTS]               the chart window repainting a day of readings of 8 sensors
#   scripts/bench.sh fast-cycle [CYCLES]            one poll cycle, classic and fast exchange, 115200 and 9600 bit/s
#   scripts/bench.sh fast-scan [CLASSIC_TILL]       a search of 1 ... 255 with both drivers, classic and fast
#   scripts/bench.sh fast-cpu [SECONDS]             CPU while polling back to back, classic and fast
#   scripts/bench.sh speed-search [RUNS]            tarvel-cli find and scan --baud all, fast and classic
#   scripts/bench.sh record-reader [ROWS] [--file PATH] [--keep] [--reuse]
#                                                   a recording of 8 sensors (10^7 rows) read back, against wc -l
#   scripts/bench.sh chart-recording [ROWS] [--file PATH] [--keep] [--reuse]
#                                                   the same recording opened into the chart's store: time
#                                                   against wc -l, memory a reading, a zoom's repaints
#                                                   (their data, then the chart window's, offscreen)
#   scripts/bench.sh soak [CYCLES] [--warm-up N] [--log-lines N]
#                                                   the window polling 8 sensors for CYCLES cycles (100000)
#                                                   with faults on and off: failures, memory, the log's bound
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-}
case "$what" in
  transport) target=bench_transport; folder=transport ;;
  search) target=bench_search; folder=search ;;
  window-search) target=bench_window_search; folder=search ;;
  window-poll) target=bench_window_poll; folder=search ;;
  chart) target=bench_chart; folder=chart ;;
  fast-cycle|fast-scan|fast-cpu) target=bench_fast; folder=fast; run=${what#fast-} ;;
  soak) target=bench_soak; folder=soak ;;
  record-reader) target=bench_record_reader; folder=recording ;;
  chart-recording) target=bench_chart_recording; folder=recording ;;
  speed-search) target="tarvel-cli tarvel-linesim tarvel_families"; script=bench/speed/bench_speed_search.sh ;;
  *) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
shift
# bench_fast takes what to run as its first argument.
if [[ -n "${run:-}" ]]; then set -- "$run" "$@"; fi
# bench_soak takes the number of cycles as --cycles.
if [[ $what == soak && ${1:-} =~ ^[0-9]+$ ]]; then set -- --cycles "$@"; fi

scripts/deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEL_BUILD_TESTS=ON >/dev/null
# Two jobs at most: the machine is shared with other builds.
# shellcheck disable=SC2086 # the targets of a script's run are a list
cmake --build build/bench --target $target --parallel "${TARVEL_BENCH_JOBS:-2}"
if [[ -n "${script:-}" ]]; then exec "$script" build/bench/bin "$@"; fi
exec "build/bench/bench/$folder/$target" "$@"
