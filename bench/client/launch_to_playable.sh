#!/usr/bin/env bash
# A measured run: launch to playable against the local game server, on the auto-login path
# (a stored token, no taps). The loading animation alone takes 2.04 s; the aim is at most 5 %
# above it. Times are the client's own clock (simulated frames, paced to real time while a
# request is in flight), read from `mark` lines. Usage: bench/client/launch_to_playable.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
work=$(mktemp -d)
. bench/client/local_server.sh
start_local_server
farm() {
  "$build/bin/farm" --headless --server "$api" --data "$work/data" --settings data/settings/dev.json --script - 2>/dev/null
}
farm >/dev/null <<'SCRIPT'
wait_until active LoginPanel/login 15
tap LoginPanel/login/toggle
tap LoginPanel/login/btn_login
wait_until panel LoginPanel closed 15
SCRIPT
for run in 1 2 3; do
  farm <<'SCRIPT' | sed -n 's/^mark playable \(.*\) s$/\1/p'
wait_until panel LoginPanel closed 15
mark playable
SCRIPT
done | awk '{ s += $1; if ($1 > m) m = $1; n++ }
  END { printf "launch to playable: mean %.3f s, worst %.3f s over %d runs (floor 2.04 s, aim <= 2.142 s)\n", s / n, m, n }'
