#!/usr/bin/env bash
# Installs what is missing, builds, starts the local game server and runs the game against it:
# in a window when there is a display, otherwise a short headless demo that writes screenshots.
#
#   bash scripts/run.sh [--platform desktop|android] [--new-player] [--no-build] [--demo]
#
# --platform   desktop (default): every rewarded video pays at once; android: the Android side
#              stand-in plays a simulated video with a countdown and a close button first
# --new-player start with an empty server store and no stored login (a new guest)
# --no-build   reuse the programs already in $FARM_BUILD (default build/): no apt, no cmake
# --demo       the headless demo even when there is a display
set -euo pipefail
cd "$(dirname "$0")/.."

platform=desktop new_player=0 build_it=1 demo=0
while [ $# -gt 0 ]; do
  case "$1" in
    --platform) platform=${2:?--platform needs desktop or android}; shift ;;
    --platform=*) platform=${1#--platform=} ;;
    --new-player) new_player=1 ;;
    --no-build) build_it=0 ;;
    --demo) demo=1 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
case "$platform" in desktop|android) ;; *) echo "run.sh: --platform is desktop or android" >&2; exit 2 ;; esac

build=${FARM_BUILD:-build}
if [ "$build_it" = 1 ]; then
  bash scripts/setup.sh
  # An existing build folder keeps its own options (a test build stays one).
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFARM_TESTS=OFF -DFARM_BENCH=OFF >/dev/null
  fi
  cmake --build "$build" -j"${FARM_JOBS:-$(nproc)}" --target farm farm-server
fi
for program in farm farm-server; do
  [ -x "$build/bin/$program" ] || { echo "run.sh: no $build/bin/$program: run without --no-build first" >&2; exit 1; }
done

run_dir=out/run
[ "$new_player" = 1 ] && rm -rf "$run_dir"
mkdir -p "$run_dir"
port=${FARM_PORT:-18080}
admin_port=${FARM_ADMIN_PORT:-18081}
"$build/bin/farm-server" --port "$port" --admin-port "$admin_port" --db "$run_dir/server.db" \
  >"$run_dir/server.log" 2>&1 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  grep -q "ready" "$run_dir/server.log" 2>/dev/null && break
  sleep 0.1
done

args=(--server "http://127.0.0.1:$port/api/" --admin "http://127.0.0.1:$admin_port/" --data "$run_dir/data"
      --settings data/settings/dev.json --platform "$platform")
if [ "$demo" = 0 ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$build/bin/farm" "${args[@]}"
else
  mkdir -p out/shots
  "$build/bin/farm" "${args[@]}" --headless --script scripts/demo.script --shots out/shots
  echo "The headless demo wrote its screenshots to $(pwd)/out/shots/"
fi
