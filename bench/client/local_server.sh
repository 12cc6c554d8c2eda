# Sourced by the client's measured runs: starts the local game server on free ports with an
# in-memory store, in the background, and sets $api to its base URL. $build and $work must be
# set; the server is stopped and $work removed when the script exits.
# Usage: start_local_server [farm-server options...]
start_local_server() {
  trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
  "$build/bin/farm-server" --port 0 --admin-port 0 --db :memory: --settings data/settings/dev.json "$@" \
    >"$work/server.log" &
  server=$!
  for _ in $(seq 100); do grep -q ready "$work/server.log" && break; sleep 0.05; done
  api=$(sed -n 's/^farm-server ready on \([^ ]*\) .*/\1/p' "$work/server.log")
  [ -n "$api" ] || { echo "farm-server did not start: $(cat "$work/server.log")" >&2; exit 1; }
}
