#!/usr/bin/env bash
# Peak resident memory of the headless client against the local game server: launch, a guest
# login, 30 s of play, two screenshots (aim: at most 64 MB). Usage: bench/client/peak_memory.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
[ -x /usr/bin/time ] || { echo "needs GNU time: apt-get install time" >&2; exit 1; }
work=$(mktemp -d)
. bench/client/local_server.sh
start_local_server
cat >"$work/play.script" <<'SCRIPT'
wait_until active LoginPanel/login 15
mark login-screen
tap LoginPanel/login/toggle
tap LoginPanel/login/btn_login
wait_until panel LoginPanel closed 15
mark playable
wait 30
mark played
screenshot one.png
mark first-screenshot
wait 1
screenshot two.png
mark second-screenshot
SCRIPT
# The kernel's count of the client's peak resident set (GNU time's %M, in kB).
/usr/bin/time -f '%M' -o "$work/peak" "$build/bin/farm" --headless --server "$api" --data "$work/data" \
  --settings data/settings/dev.json --platform desktop --script "$work/play.script" --shots "$work" 2>/dev/null |
  sed -n 's/^mark \(.*\)$/  reached \1/p'
peak=$(tail -1 "$work/peak")
printf 'peak resident memory: %d MB (%d kB; aim <= 64 MB)\n' $((peak / 1024)) "$peak"
