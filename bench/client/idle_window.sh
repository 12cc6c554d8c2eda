#!/usr/bin/env bash
# The real window at full scale (1080 x 1920) under Xvfb, on the farm after a guest login,
# left alone: the CPU it uses over SECONDS (default 10), every thread of the program (utime +
# stime from /proc/PID/stat), and the X server's beside it; the frames it ran and drew. Then a
# click on the farm: the longest time from an input event to the end of the frame that answered
# it. Aims: <= 0.25 of a core idle, a click answered within a frame (16.7 ms).
# Usage: bench/client/idle_window.sh [BUILD] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
seconds=${2:-10}
command -v Xvfb >/dev/null || { echo "needs Xvfb: bash scripts/setup.sh" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "needs xdotool: bash scripts/setup.sh" >&2; exit 1; }
work=$(mktemp -d)
. bench/client/local_server.sh
start_local_server
start_window_display
"$build/bin/farm" --server "$api" --data "$work/data" --settings data/settings/dev.json --scale 1 --frame-report \
  >"$work/frames.log" 2>/dev/null &
game=$!
# The login's loading count (about 2 s), the farm's first frames and their pictures.
sleep 8
kill -0 "$game" 2>/dev/null || { echo "the window did not stay up" >&2; exit 1; }
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
g0=$(ticks "$game") x0=$(ticks "$xvfb") lines0=$(wc -l <"$work/frames.log")
sleep "$seconds"
g1=$(ticks "$game") x1=$(ticks "$xvfb")
idle=$(tail -n +"$((lines0 + 1))" "$work/frames.log" | head -n "$seconds")
# A click on the farm's sky, away from the buttons; its frame is reported within the second.
window=$(xdotool search --sync --pid "$game" | head -1)
lines1=$(wc -l <"$work/frames.log")
xdotool mousemove --window "$window" 540 700 click 1
sleep 2.2
clicked=$(tail -n +"$((lines1 + 1))" "$work/frames.log")
echo "$idle" | awk -v g="$((g1 - g0))" -v x="$((x1 - x0))" -v hz="$hz" -v s="$seconds" '
  { run += $3; drawn += $5 }
  END { printf "idle window, %d s: %.3f of a core (X server %.3f), %d frames run, %d drawn (aim <= 0.25 of a core)\n",
        s, g / hz / s, x / hz / s, run, drawn }'
echo "$clicked" | awk '{ if ($7 > w) w = $7 }
  END { printf "a click on the farm: shown %.1f ms after it arrived (aim <= 16.7 ms)\n", w }'
