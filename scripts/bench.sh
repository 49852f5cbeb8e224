#!/usr/bin/env bash
# Builds the benchmarks without sanitizers and runs them (on demand, never in CI).
#
#   scripts/bench.sh transport [EXCHANGES] [-v]     exchanges against the simulated line
#   scripts/bench.sh search [FROM TILL] [--baud N]  a search over a silent simulated line
#   scripts/bench.sh window-search [FROM TILL] [--baud N]
#                                                   the same search started by the window's command
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-}
case "$what" in
  transport) target=bench_transport; folder=transport ;;
  search) target=bench_search; folder=search ;;
  window-search) target=bench_window_search; folder=search ;;
  *) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
shift

scripts/deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEL_BUILD_TESTS=ON >/dev/null
cmake --build build/bench --target "$target"
exec "build/bench/bench/$folder/$target" "$@"
