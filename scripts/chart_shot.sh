#!/usr/bin/env bash
# Takes docs/chart.png: Tarvel on a simulated line (RT40 at 1, ZLT at 2) on
# a virtual display polling every found sensor, its chart window opened
# from "График" and left to gather readings for a while. With --level it
# takes docs/level.png instead: the RT40 tilted a little through the line's
# control channel, and the levelling window opened from "Уровень". With
# --span it takes docs/chart_span.png: the chart as without it, then a span
# selected on it by a drag with Shift held. With --recording it takes
# docs/chart_recording.png: no line at all, the chart window opened from
# "График" and a made-up recording of two days (RT40 at 1 in degrees, ZLT at
# 2 in seconds of arc, a failed reading now and then, three lines that are no
# row) opened with "Открыть запись…", and a span of it marked.
#
#   scripts/chart_shot.sh [--level | --span | --recording] [BIN_DIR] [OUTPUT] [SECONDS]
#
# BIN_DIR holds Tarvel, tarvel-linesim and the driver libraries (default
# build/release/bin); OUTPUT defaults to docs/chart.png (docs/level.png,
# docs/chart_span.png);
# SECONDS (default 90, with --level 60) is how long the window gathers
# readings. Needs `scripts/deps.sh --gui`.
set -euo pipefail
cd "$(dirname "$0")/.."

shot=chart
if [[ "${1:-}" == "--level" || "${1:-}" == "--span" || "${1:-}" == "--recording" ]]; then
  shot=${1#--}
  shift
fi
if [[ $shot == span ]]; then
  shot=chart_span
fi
if [[ $shot == recording ]]; then shot=chart_recording; fi
if [[ "${1:-}" != "--inside" ]]; then
  bin=$(realpath "${1:-build/release/bin}")
  out=$(realpath -m "${2:-docs/$shot.png}")
  work=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-$shot.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  seconds=${3:-$([[ $shot == level ]] && echo 60 || ([[ $shot == chart_recording ]] && echo 5) || echo 90)}
  xvfb-run -a -s '-screen 0 1400x900x24' "$0" --inside "$shot" "$bin" "$work" "$seconds"
  cp "$work/$shot.png" "$out"
  echo "chart_shot.sh: $out"
  exit 0
fi

shot=$2
bin=$3
work=$4
seconds=$5
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$XDG_CONFIG_HOME" "$HOME"
if [[ $shot == chart_recording ]]; then
  # Two days from 2026-12-14 00:00 (+03:00), a round every 10 s: the
  # temperatures follow the day, the angles drift with them a little.
  awk 'BEGIN {
    print "time,address,driver,x,y,units,temp1,temp2,result"
    pi = 3.14159265358979
    for (t = 0; t < 2 * 86400; t += 10) {
      day = 14 + int(t / 86400); s = t % 86400
      time = sprintf("2026-12-%02dT%02d:%02d:%02d", day, int(s / 3600), int(s % 3600 / 60), s % 60)
      warm = sin(2 * pi * (t - 6 * 3600) / 86400)
      noise = (t * 7919 % 101) / 101 - 0.5
      temp = 18 + 4 * warm
      if (t % 9970 == 0)
        printf "%s.000+03:00,1,Инклинометр цифровой ВЕКТ РТ40,,,deg,,,Нет ответа от устройства.\n", time
      else
        printf "%s.000+03:00,1,Инклинометр цифровой ВЕКТ РТ40,%.4f,%.4f,deg,%.2f,%.2f,ОК.\n", time,
          0.12 + 0.004 * warm + 0.0004 * noise, -0.06 + 0.0015 * warm - 0.0003 * noise, temp, temp + 0.4
      printf "%s.450+03:00,2,Инклинометр цифровой ВЕКТ. ЗЛТ,%.1f,%.1f,arcsec,%.2f,%.2f,ОК.\n", time,
        1800 + 9 * warm + 2 * noise, -720 - 5 * warm + noise, temp - 0.3, temp + 0.1
      if (t == 50000 || t == 50010 || t == 120000) print "2026-12-14T13:53"
    }
  }' >"$work/recording.csv"
  "$bin/Tarvel" >"$work/tarvel.out" 2>&1 &
  app=$!
  trap 'kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true' EXIT
  win=$(xdotool search --sync --onlyvisible --name Tarvel | tail -1)
  sleep 2
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + 1143)) $((Y + 166)) click 1   # График
  chart=$(xdotool search --sync --onlyvisible --name "График показаний" | tail -1)
  xdotool windowmove "$chart" 0 0
  sleep 1
  xdotool mousemove --window "$chart" 60 52 click 1   # Открыть запись…
  sleep 1.5
  xdotool type --delay 20 "$work/recording.csv"
  xdotool key Return
  sleep "$seconds"
  # An afternoon marked with Shift and a drag: its band, its line over the
  # table and its statistics.
  xdotool mousemove --window "$chart" 560 260 keydown shift mousedown 1
  xdotool mousemove --window "$chart" 640 260; sleep 0.2
  xdotool mousemove --window "$chart" 700 260 mouseup 1 keyup shift
  xdotool mousemove --window "$chart" 980 620
  sleep 1
  import -window "$chart" "$work/$shot.png"
  exit 0
fi
# The line's link is named like a serial device, so that it fits the port box;
# its control channel is a pipe that stays open until the end.
mkfifo "$work/control"
"$bin/tarvel-linesim" --sensor rt40:1 --sensor zlt:2 --link "$work/ttySIM0" --control \
  <"$work/control" >"$work/linesim.out" 2>&1 &
sim=$!
exec 3>"$work/control"
# Tilted from the start, so that the trail holds no reading from before.
if [[ $shot == level ]]; then
  echo "set rt40:1 angle-x=0.12 angle-y=-0.06" >&3
fi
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
sleep 3                            # a reading of each, so the chart opens laid out
if [[ $shot == level ]]; then
  click 1216 166                   # Уровень
  level=$(xdotool search --sync --onlyvisible --name "^Уровень$" | tail -1)
  xdotool windowmove "$level" 0 0
  sleep "$seconds"
  import -window "$level" "$work/level.png"
  exit 0
fi
click 1143 166                     # График
chart=$(xdotool search --sync --onlyvisible --name "График показаний" | tail -1)
xdotool windowmove "$chart" 0 0
sleep 1
xdotool mousemove --window "$chart" 490 21 click 1   # Интервал: 1 мин
sleep 0.5
xdotool key Up Return
sleep "$seconds"
if [[ $shot == chart_span ]]; then
  # Shift held, the left button dragged over the plot's right half: the
  # span's band, its line over the table and its statistics.
  xdotool mousemove --window "$chart" 480 260 keydown shift mousedown 1
  xdotool mousemove --window "$chart" 600 260; sleep 0.2
  xdotool mousemove --window "$chart" 740 260 mouseup 1 keyup shift
  xdotool mousemove --window "$chart" 980 620
  sleep 1
fi
import -window "$chart" "$work/$shot.png"
