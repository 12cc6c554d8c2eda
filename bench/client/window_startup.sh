#!/usr/bin/env bash
# Start-up of the real window on the wall clock, under Xvfb, against the local game server, on
# the auto-login path (a stored token, no taps): from launching the program to its first frame
# shown, and to playable (the login panel closed). The login panel's loading count alone takes
# 2.04 s (95 steps of 1/46.7 s); the aim is playable within 1.05 x that floor.
# Usage: bench/client/window_startup.sh [BUILD] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-3}
command -v Xvfb >/dev/null || { echo "needs Xvfb: bash scripts/setup.sh" >&2; exit 1; }
work=$(mktemp -d)
. bench/client/local_server.sh
start_local_server
start_window_display
for run in $(seq "$runs"); do
  start=$(date +%s.%N)
  # GNU time's %M: the window's peak resident set up to playable, in kB.
  /usr/bin/time -f '%M' -o "$work/rss" "$build/bin/farm" --server "$api" --data "$work/data" \
    --settings data/settings/dev.json --scale 0.5 --startup-report 2>/dev/null | while read -r tag what; do
    if [ "$tag" = startup ]; then echo "$what $(date +%s.%N)"; fi
  done | awk -v s="$start" '{ t[$1] = $2 - s } END { printf "%.3f %.3f %.3f ", t["first-frame"], t["playable"], t["main-scene"] }'
  tail -1 "$work/rss"
done | awk '{ f += $1; p += $2; ms += $3; if ($2 > w) w = $2; if ($4 > m) m = $4; n++ }
  END { printf "window start-up: first frame %.3f s, main scene %.3f s, playable %.3f s (worst %.3f s) over %d runs; floor 2.04 s: %.2f x (aim <= 1.05 x)\n",
        f / n, ms / n, p / n, w, n, p / n / 2.04
        printf "window peak resident memory up to playable: %.1f MB\n", m / 1024 }'
