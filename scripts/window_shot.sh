#!/usr/bin/env bash
# Takes docs/window.png: Tarvel on a simulated line (RT40 at 1, ZLT at 2) on
# a virtual display, both sensors found, the settings area on and every
# sensor polled.
#
#   scripts/window_shot.sh [--lang en] [--alarm] [BIN_DIR] [OUTPUT]
#
# BIN_DIR holds Tarvel, tarvel-linesim and the driver libraries (default
# build/release/bin); OUTPUT defaults to docs/window.png. Needs
# `scripts/deps.sh --gui` (Xvfb, xdotool, ImageMagick).
#
# --alarm takes docs/alarm.png instead: the same scene with a tilt alarm
# stored for each sensor (X of RT40 #1 within 1 degree of 0, Y of ZLT #2
# within 1 degree of 0.5); ZLT #2 is tilted past its limit and back (its
# alarm over but not acknowledged), then RT40 #1 past its own (in alarm).
#
# --lang en shows the window in English (OUTPUT then defaults to
# docs/window_en.png); without it the window speaks Russian whatever the
# locale.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" != "--inside" ]]; then
  lang=ru
  suffix=
  if [[ "${1:-}" == "--lang" ]]; then
    lang=$2
    [[ "$lang" == ru ]] || suffix=_$lang
    shift 2
  fi
  scene=window
  if [[ "${1:-}" == "--alarm" ]]; then
    scene=alarm
    shift
  fi
  bin=$(realpath "${1:-build/release/bin}")
  out=$(realpath -m "${2:-docs/$scene$suffix.png}")
  work=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-shot.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  xvfb-run -a -s '-screen 0 1400x800x24' "$0" --inside "$bin" "$work" "$scene" "$lang"
  convert "$work/screen.png" -trim +repage "$out"
  echo "window_shot.sh: $out"
  exit 0
fi

bin=$2
work=$3
scene=$4
lang=$5
# A settings store of its own: the operator's stays untouched.
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$XDG_CONFIG_HOME" "$HOME"
# The line's link is named like a serial device, so that it fits the port box.
if [[ "$scene" == alarm ]]; then
  # The alarms as the window stores them.
  cat >"$XDG_CONFIG_HOME/SlopeTune.ini" <<'INI'
[Alarms]
1\Family=Инклинометр цифровой ВЕКТ РТ40
1\Address=1
1\LimitX=1
1\ReferenceX=0
1\ReferenceY=0
1\Dwell=1
1\NoAnswerCycles=3
2\Family=Инклинометр цифровой ВЕКТ. ЗЛТ
2\Address=2
2\LimitY=1
2\ReferenceX=0
2\ReferenceY=0.5
2\Dwell=1
2\NoAnswerCycles=3
size=2
INI
  # The line takes 'set' commands through a pipe kept open on descriptor 3.
  mkfifo "$work/control"
  "$bin/tarvel-linesim" --sensor rt40:1 --sensor zlt:2 --link "$work/ttySIM0" --control \
    <"$work/control" >"$work/linesim.out" 2>&1 &
  sim=$!
  exec 3>"$work/control"
  echo "set rt40:1 angle-x=0.2 angle-y=-0.45" >&3
  echo "set zlt:2 angle-x=1.3 angle-y=0.6" >&3
else
  "$bin/tarvel-linesim" --sensor rt40:1 --sensor zlt:2 --link "$work/ttySIM0" >"$work/linesim.out" 2>&1 &
  sim=$!
fi
sleep 1
"$bin/Tarvel" --port "$work/ttySIM0" --lang "$lang" >"$work/tarvel.out" 2>&1 &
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
if [[ "$scene" == alarm ]]; then
  echo "set zlt:2 angle-y=2.1" >&3; sleep 5      # ZLT #2 past its limit
  echo "set zlt:2 angle-y=0.7" >&3; sleep 5      # and back: latched
  echo "set rt40:1 angle-x=1.62" >&3; sleep 5    # RT40 #1 past its limit
fi
import -window root "$work/screen.png"
