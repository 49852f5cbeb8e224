#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs each from its seed corpus.
#
#   scripts/fuzz.sh [--runs N] [--seed S] [--build-dir DIR] [--no-deps] [TARGET...]
#
# --runs N     inputs per target (default 1000000)
# --seed S     libFuzzer's seed (default 1: the same run every time)
# --build-dir  where to build (default build/fuzz)
# --no-deps    do not install packages (the suite's own run)
# TARGET       fuzz_rt40_answer, fuzz_zlt_answer, fuzz_linesim_request,
#              fuzz_transport_read (default: all)
#
# The committed corpus (fuzz/corpus/TARGET) is copied, never changed: inputs
# a run finds stay in a temporary folder. A crash leaves its input in the
# build folder (crash-*) and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=1000000
seed=1
build=build/fuzz
deps=1
targets=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    --no-deps) deps=0; shift ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
if [[ ${#targets[@]} -eq 0 ]]; then
  targets=(fuzz_rt40_answer fuzz_zlt_answer fuzz_linesim_request fuzz_transport_read)
fi

if [[ $deps -eq 1 ]]; then
  scripts/deps.sh
fi
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is missing (scripts/deps.sh installs clang and libclang-rt-14-dev)" >&2
  exit 2
fi

CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_FUZZ=ON \
  -DTARVEL_BUILD_TESTS=OFF -DTARVEL_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}" --parallel "${TARVEL_FUZZ_JOBS:-2}" >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
artifacts=$(realpath "$build")/
status=0
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  cp fuzz/corpus/"$target"/* "$work/$target"/
  seeds=$(ls "$work/$target" | wc -l)
  log="$work/$target.log"
  start=$(date +%s.%N)
  if "$build/fuzz/$target" -runs="$runs" -seed="$seed" -artifact_prefix="$artifacts" \
       -print_final_stats=1 "$work/$target" >"$log" 2>&1; then
    verdict=ok
  else
    verdict=FAILED
    status=1
  fi
  seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  speed=$(awk -v n="$runs" -v s="$seconds" 'BEGIN { printf "%d", (s > 0 ? n / s : 0) }')
  corpus=$(ls "$work/$target" | wc -l)
  printf '%-22s %s: %s runs in %.1f s (%s/s), coverage %s edges, %s features, corpus %s -> %s inputs\n' \
    "$target" "$verdict" "$runs" "$seconds" "$speed" "${cov:-?}" "${ft:-?}" "$seeds" "$corpus"
  if [[ $verdict != ok ]]; then
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -20 >&2 || tail -30 "$log" >&2
  fi
done
exit $status
