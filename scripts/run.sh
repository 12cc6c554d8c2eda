#!/usr/bin/env bash
# Installs what is missing, builds, starts the local game server and runs the game against it:
# in a window when there is a display, otherwise a short headless demo that writes screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFARM_TESTS=OFF -DFARM_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)" --target farm farm-server

run_dir=out/run
mkdir -p "$run_dir"
port=${FARM_PORT:-18080}
admin_port=${FARM_ADMIN_PORT:-18081}
build/bin/farm-server --port "$port" --admin-port "$admin_port" --db "$run_dir/server.db" \
  >"$run_dir/server.log" 2>&1 &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  grep -q "ready" "$run_dir/server.log" 2>/dev/null && break
  sleep 0.1
done

args=(--server "http://127.0.0.1:$port/api/" --admin "http://127.0.0.1:$admin_port/" --data "$run_dir/data"
      --settings data/settings/dev.json --platform desktop)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  build/bin/farm "${args[@]}"
else
  mkdir -p out/shots
  build/bin/farm "${args[@]}" --headless --script scripts/demo.script --shots out/shots
  echo "No display: the headless demo wrote its screenshots to $(pwd)/out/shots/"
fi
