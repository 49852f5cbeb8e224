#!/usr/bin/env bash
# Takes docs/chart.png: Tarvel on a simulated line (RT40 at 1, ZLT at 2) on
# a virtual display polling every found sensor, its chart window opened
# from "График" and left to gather readings for a while.
#
#   scripts/chart_shot.sh [BIN_DIR] [OUTPUT] [SECONDS]
#
# BIN_DIR holds Tarvel, tarvel-linesim and the driver libraries (default
# build/release/bin); OUTPUT defaults to docs/chart.png; SECONDS (default
# 90) is how long the chart gathers readings. Needs `scripts/deps.sh --gui`.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" != "--inside" ]]; then
  bin=$(realpath "${1:-build/release/bin}")
  out=$(realpath -m "${2:-docs/chart.png}")
  work=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-chart.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  xvfb-run -a -s '-screen 0 1400x900x24' "$0" --inside "$bin" "$work" "${3:-90}"
  cp "$work/chart.png" "$out"
  echo "chart_shot.sh: $out"
  exit 0
fi

bin=$2
work=$3
seconds=$4
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$XDG_CONFIG_HOME" "$HOME"
# The line's link is named like a serial device, so that it fits the port box.
"$bin/tarvel-linesim" --sensor rt40:1 --sensor zlt:2 --link "$work/ttySIM0" >"$work/linesim.out" 2>&1 &
sim=$!
sleep 1
"$bin/Tarvel" --port "$work/ttySIM0" >"$work/tarvel.out" 2>&1 &
app=$!
stop() {
  kill "$app" "$sim" 2>/dev/null || true
  wait "$app" "$sim" 2>/dev/null || true
}
trap stop EXIT
win=$(xdotool search --sync --onlyvisible --name Tarvel | tail -1)
sleep 2
eval "$(xdotool getwindowgeometry --shell "$win")"
click() {
  xdotool mousemove $((X + $1)) $((Y + $2)) click 1
  sleep 0.5
}
click 600 20                       # the window takes the keys
xdotool key F2; sleep 1.5          # Открыть порт
click 474 114                      # the range's last address: 2
xdotool key ctrl+a; xdotool type 2; sleep 0.3
xdotool key F5; sleep 4            # Начать поиск
xdotool key Return; sleep 1        # its closing box
click 60 69                        # the first sensor
click 538 253                      # Опрашивать все датчики
click 1200 166                     # График
chart=$(xdotool search --sync --onlyvisible --name "График показаний" | tail -1)
xdotool windowmove "$chart" 0 0
sleep 1
xdotool mousemove --window "$chart" 370 21 click 1   # Интервал: 1 мин
sleep 0.5
xdotool key Up Return
sleep "$seconds"
import -window "$chart" "$work/chart.png"
