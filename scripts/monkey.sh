#!/usr/bin/env bash
# A monkey run: random taps, drags, key presses and video outcomes over whatever screen the
# headless client shows, against a fresh local game server that spoils requests at random and
# carries out others whose answer it then loses; at the end the top bar must show the server's
# balance and every ledger row must trace back to one request and one player action.
#   bash scripts/monkey.sh [EVENTS] [SEED] [FAULT_RATE] [LOST_ANSWERS]
# FARM_BUILD picks the build folder (build/asan for the sanitizers); FARM_NO_BUILD=1 skips building.
set -euo pipefail
cd "$(dirname "$0")/.."
events=${1:-2000}
seed=${2:-1}
rate=${3:-0.05}
lost=${4:-0.02}
build=${FARM_BUILD:-build}
if [ -z "${FARM_NO_BUILD:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFARM_WERROR=ON >/dev/null
  cmake --build "$build" -j"${FARM_BUILD_JOBS:-4}" --target farm farm-server
fi

run_dir=$(mktemp -d "${TMPDIR:-/tmp}/farm-monkey.XXXXXX")
# Made before the server starts: the loop below may read it before the background job opens it.
: >"$run_dir/server.log"
"$build/bin/farm-server" --port 0 --admin-port 0 --db "$run_dir/server.db" >"$run_dir/server.log" 2>&1 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true; wait $server_pid 2>/dev/null || true' EXIT
api= admin=
for _ in $(seq 1 300); do
  api=$(sed -n 's/.*ready on \(http[^ ]*\/api\/\) (admin \(http[^)]*\)).*/\1/p' "$run_dir/server.log" | head -n1)
  admin=$(sed -n 's/.*ready on \(http[^ ]*\/api\/\) (admin \(http[^)]*\)).*/\2/p' "$run_dir/server.log" | head -n1)
  [ -n "$api" ] && break
  sleep 0.1
done
[ -n "$api" ] || { echo "monkey: the local server did not start:"; cat "$run_dir/server.log"; exit 2; }

status=0
"$build/bin/farm" --headless --platform android --settings data/settings/dev.json \
  --server "$api" --admin "$admin" --data "$run_dir/data" \
  --shots "$run_dir/shots" --seed "$seed" --monkey "$events" --fault-rate "$rate" --lost-answers "$lost" || status=$?
if [ "$status" -ne 0 ]; then echo "monkey: failed (status $status); the run's files are in $run_dir"; exit "$status"; fi
rm -rf "$run_dir"
