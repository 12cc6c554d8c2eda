#!/usr/bin/env bash
# Peak resident memory of the headless client in play, against the local game server: login,
# the farm for a simulated minute, the online red envelope through its video, the result and
# the fly-in to the top bar. The aim is at most 64 MB. The headless client draws nothing unless
# a screenshot asks for it, so a second run adds three screenshots (the off-screen renderer,
# its 1080 × 1920 surface and the pictures it rasterises) for comparison.
# Usage: bench/client/play_memory.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
work=$(mktemp -d)
# A quiet first day: the sign-in and the piggy bank, which open at the start, would hold back the
# online red envelope (it counts only while no panel is open).
echo '{"first_day_offers": false}' >"$work/rules.json"
. bench/client/local_server.sh
start_local_server --rules "$work/rules.json"
cat >"$work/play.script" <<'SCRIPT'
wait_until active LoginPanel/login 15
tap LoginPanel/login/toggle
tap LoginPanel/login/btn_login
wait_until panel LoginPanel closed 15
wait_until panel RedBagPanel open 70
wait 3
#shot screenshot offer.png
tap RedBagPanel/Bg/normal/btn_ad
wait_until panel RedBagRewardPanel open 10
wait 1
#shot screenshot result.png
tap RedBagRewardPanel/Bg/normal_up/btn_get
wait 0.5
#shot screenshot flying.png
wait 3
SCRIPT
play() {
  /usr/bin/time -f "%M" -o "$work/rss" "$build/bin/farm" --headless --server "$api" --data "$work/data-$1" \
    --settings data/settings/dev.json --shots "$work/shots" --script "$work/$1.script" >/dev/null 2>&1
  awk -v what="$2" '{ printf "headless client in play%s: peak resident %.1f MB (aim <= 64 MB)\n", what, $1 / 1024 }' "$work/rss"
}
sed 's/^#shot //' "$work/play.script" >"$work/shots.script"
play play ""
play shots ", with three screenshots"
