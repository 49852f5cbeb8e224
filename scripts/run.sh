#!/usr/bin/env bash
# Builds the release and starts Tarvel.
#
#   scripts/run.sh                   a simulated line: one sensor of each family
#                                    (RT40 at address 1, ZLT at address 2, 9600
#                                    bit/s) on a pseudo-terminal, and Tarvel on it
#                                    with that port chosen: open it (F2) and
#                                    search (F5) with the window's defaults
#   scripts/run.sh --port /dev/ttyUSB0
#                                    Tarvel on a real port (any path the port box
#                                    takes: /dev/ttyS0, /dev/serial/by-id/...)
#
# Installs what is missing first (scripts/deps.sh). Tarvel needs a desktop
# session (an X11 or Wayland display).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
}

port=""
while (($#)); do
  case "$1" in
    --port)
      [[ $# -ge 2 ]] || { echo "run.sh: --port needs a path" >&2; exit 2; }
      port=$2
      shift 2
      ;;
    --port=*) port=${1#--port=}; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "run.sh: unknown option: $1" >&2; usage >&2; exit 2 ;;
  esac
done

scripts/deps.sh
cmake --preset release
cmake --build --preset release
bin=build/release/bin

if [[ -n "$port" ]]; then
  exec "$bin/Tarvel" --port "$port"
fi

if [[ ! -x "$bin/tarvel-linesim" ]]; then
  echo "run.sh: no simulated line on this platform; starting Tarvel without one" >&2
  exec "$bin/Tarvel"
fi

# The simulator puts a link to its pseudo-terminal at a path of ours, named
# like a serial device (the port box shows the file name, and has room for
# about six characters).
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-run.XXXXXX")
line="$work/ttySIM0"
"$bin/tarvel-linesim" --sensor rt40:1 --sensor zlt:2 --link "$line" >"$work/linesim.out" 2>&1 &
sim=$!
stop_simulator() {
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  rm -rf "$work"
}
trap stop_simulator EXIT

for _ in $(seq 50); do
  [[ -L "$line" ]] && break
  if ! kill -0 "$sim" 2>/dev/null; then
    echo "run.sh: the simulated line did not start:" >&2
    cat "$work/linesim.out" >&2
    exit 1
  fi
  sleep 0.1
done
[[ -L "$line" ]] || { echo "run.sh: the simulated line gave no port" >&2; exit 1; }

echo "Simulated line on $line -> $(readlink "$line"): RT40 at address 1, ZLT at address 2, 9600 bit/s."
echo "In Tarvel: open the port (F2), then search (F5). Both sensors are found at the first two"
echo "addresses; stop the rest of the range with F6, or set the range to 1 - 2 before searching."
"$bin/Tarvel" --port "$line"
