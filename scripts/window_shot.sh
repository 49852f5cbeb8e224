#!/usr/bin/env bash
# Takes docs/window.png: Tarvel on a simulated line (RT40 at 1, ZLT at 2) on
# a virtual display, both sensors found, the settings area on and every
# sensor polled.
#
#   scripts/window_shot.sh [BIN_DIR] [OUTPUT]
#
# BIN_DIR holds Tarvel, tarvel-linesim and the driver libraries (default
# build/release/bin); OUTPUT defaults to docs/window.png. Needs
# `scripts/deps.sh --gui` (Xvfb, xdotool, ImageMagick).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" != "--inside" ]]; then
  bin=$(realpath "${1:-build/release/bin}")
  out=$(realpath -m "${2:-docs/window.png}")
  work=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-shot.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  xvfb-run -a -s '-screen 0 1400x800x24' "$0" --inside "$bin" "$work"
  convert "$work/screen.png" -trim +repage "$out"
  echo "window_shot.sh: $out"
  exit 0
fi

bin=$2
work=$3
# A settings store of its own: the operator's stays untouched.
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
# A click at a point of the window's own (its design coordinates).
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
click 772 12                       # Настройки датчика: on
click 60 69                        # the first sensor (its zero mode is read)
sleep 1
click 538 253                      # Опрашивать все датчики
sleep 5
import -window root "$work/screen.png"
