#!/usr/bin/env bash
# Peak resident memory of the headless client on the ranking boards, its answers passing through
# a loopback proxy (bench/client/hostile_proxy.py): once honest, once hostile (avatars that are
# a 48-byte PNG announcing 16384 x 16384 pixels or a real 1024 x 1024 picture, and ranking pages
# of 64 MiB after the first). The hostile run should stay within the honest one plus the caps:
# an answer is cut off at 4 MiB, a picture at 2 MiB on the wire and 4 MiB decoded, and the
# decoded avatars kept at 32 MiB. Usage: bench/client/hostile_memory.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
[ -x /usr/bin/time ] || { echo "needs GNU time: apt-get install time" >&2; exit 1; }
work=$(mktemp -d)
# A quiet first day: the sign-in and the piggy bank would open over the boards.
echo '{"first_day_offers": false}' >"$work/rules.json"
. bench/client/local_server.sh
start_local_server --rules "$work/rules.json"
proxy=
trap 'kill $server $proxy 2>/dev/null || true; rm -rf "$work"' EXIT
cat >"$work/rank.script" <<'SCRIPT'
wait_until active LoginPanel/login 15
tap LoginPanel/login/toggle
tap LoginPanel/login/btn_login
wait_until panel LoginPanel closed 15
wait_until idle 10
tap Menu/btn_rank
wait_until panel InviteRankPanel open 5
wait 3
wait_until idle 10
wait 2
tap InviteRankPanel/bottom/btn_r
wait 2
tap InviteRankPanel/content/tab_r
wait 2
wait_until idle 10
wait 1
tap InviteRankPanel/header/btn_back
wait_until panel InviteRankPanel closed 5
tap Menu/btn_rank
wait_until panel InviteRankPanel open 5
wait 5
wait_until idle 10
wait 1
tap InviteRankPanel/header/btn_back
wait_until panel InviteRankPanel closed 5
tap Menu/btn_rank
wait_until panel InviteRankPanel open 5
wait 5
SCRIPT
run() {
  python3 bench/client/hostile_proxy.py "$api" "$1" "$work/proxy-$1.requests" >"$work/proxy-$1.log" &
  proxy=$!
  for _ in $(seq 100); do grep -q ready "$work/proxy-$1.log" && break; sleep 0.05; done
  local via
  via=$(sed -n 's/^proxy ready on \(.*\)$/\1/p' "$work/proxy-$1.log")
  [ -n "$via" ] || { echo "the proxy did not start" >&2; exit 1; }
  local status=0
  /usr/bin/time -f '%M' -o "$work/peak-$1" "$build/bin/farm" --headless --server "$via" --data "$work/data-$1" \
    --settings data/settings/dev.json --platform desktop --script "$work/rank.script" --shots "$work" \
    >"$work/client-$1.log" 2>&1 || status=$?
  local seen="$work/proxy-$1.requests"
  echo "  $1: $(grep -c . "$seen") requests through the proxy, $(grep -c '^/avatar/' "$seen") of them avatars," \
    "$(grep -c 'custom_rank/list' "$seen") ranking pages" >&2
  kill $proxy 2>/dev/null || true
  wait $proxy 2>/dev/null || true
  [ "$status" -eq 0 ] || { echo "the $1 run stopped (status $status):"; grep -v '^\[info\]' "$work/client-$1.log" | tail -5; }
  tail -1 "$work/peak-$1"
}
honest=$(run honest)
hostile=$(run hostile)
for out in "$honest" "$hostile"; do [ "$out" = "${out##*$'\n'}" ] || echo "${out%$'\n'*}"; done
printf 'ranking boards, honest answers: peak resident %.1f MB\n' "$(echo "${honest##*$'\n'}" | awk '{print $1 / 1024}')"
printf 'ranking boards, hostile avatars and 64 MiB pages: peak resident %.1f MB (honest + %.1f MB; caps allow + 40 MB)\n' \
  "$(echo "${hostile##*$'\n'}" | awk '{print $1 / 1024}')" \
  "$(awk -v a="${hostile##*$'\n'}" -v b="${honest##*$'\n'}" 'BEGIN {print (a - b) / 1024}')"
