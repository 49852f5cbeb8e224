#!/usr/bin/env bash
# The search at every line speed, timed end to end: tarvel-cli find and scan
# with --baud all against tarvel-linesim, a ZLT at 2 (19200 bit/s) and an
# RT40 at 1 (38400 bit/s), each answering 5 ms after a request has crossed
# the wire. Run on demand (scripts/bench.sh speed-search), never in CI.
#
#   bench_speed_search.sh BIN_DIR [RUNS]
#
# BIN_DIR holds tarvel-cli, tarvel-linesim and the driver libraries. Each
# setting runs RUNS times (default 5; the classic defaults once); the wall
# time of the whole command is taken, the process's start and the port's
# opening and closing included.
set -euo pipefail

bin=$(realpath "$1")
runs=${2:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-bench-speed.XXXXXX")
"$bin/tarvel-linesim" --sensor zlt:2@19200+5ms --sensor rt40:1@38400+5ms --link "$work/line" >"$work/linesim.out" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [[ -e $work/line ]] && break; sleep 0.05; done

# One setting: its median and slowest wall time over aRuns runs, and what it found.
measure() {
  local label=$1 count=$2
  shift 2
  local times=() found=""
  for _ in $(seq "$count"); do
    local start end
    start=$(date +%s%N)
    found=$("$bin/tarvel-cli" "$@" --port "$work/line" --baud all --format csv 2>/dev/null | tail -n +2 | tr '\n' ' ')
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  local sorted
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  local median slowest
  median=$(echo "$sorted" | sed -n "$(((count + 1) / 2))p")
  slowest=$(echo "$sorted" | tail -1)
  printf '| %s | %s ms | %s ms | %s |\n' "$label" "$median" "$slowest" "$found"
}

echo "| what | median | slowest | found (address,driver,baud) |"
echo "|---|---|---|---|"
measure "find, fast, answer wait 20 ms, timeout 20 ms" "$runs" find --fast --delay 20 --timeout 20
measure "find, fast, answer wait 100 ms, timeout 150 ms" "$runs" find --fast --delay 100
measure "scan 1 ... 3, fast, answer wait 20 ms, timeout 20 ms" "$runs" scan --to 3 --fast --delay 20 --timeout 20
measure "find, classic, window defaults (delay 500 ms, timeout 150 ms)" 1 find
