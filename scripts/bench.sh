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
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-}
case "$what" in
  transport) target=bench_transport; folder=transport ;;
  search) target=bench_search; folder=search ;;
  window-search) target=bench_window_search; folder=search ;;
  window-poll) target=bench_window_poll; folder=search ;;
  chart) target=bench_chart; folder=chart ;;
  *) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
shift

scripts/deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEL_BUILD_TESTS=ON >/dev/null
# Two jobs at most: the machine is shared with other builds.
cmake --build build/bench --target "$target" --parallel "${TARVEL_BENCH_JOBS:-2}"
exec "build/bench/bench/$folder/$target" "$@"
