#!/usr/bin/env bash
# Builds the benchmarks without sanitizers and runs them (on demand, never in CI).
#
#   scripts/bench.sh transport [EXCHANGES] [-v]     exchanges against the simulated line
#   scripts/bench.sh search [FROM TILL] [--baud N]  a search over a silent simulated line
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-}
[[ "$what" == transport || "$what" == search ]] || { sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
shift

scripts/deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEL_BUILD_TESTS=ON >/dev/null
cmake --build build/bench --target "bench_$what"
exec "build/bench/bench/$what/bench_$what" "$@"
