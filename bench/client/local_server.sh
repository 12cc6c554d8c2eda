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

# A display of our own for the real window: Xvfb picks a free number and writes it to the
# descriptor; sets $xvfb and DISPLAY. Then a guest login once, headless, leaves the token the
# window logs in with by itself. Call after start_local_server; $game, if set, is stopped too.
start_window_display() {
  game=${game:-}
  Xvfb -displayfd 3 -screen 0 1280x2000x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  trap 'kill $game $server $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(cat "$work/display")"
  "$build/bin/farm" --headless --server "$api" --data "$work/data" --settings data/settings/dev.json --script - \
    >/dev/null 2>&1 <<'SCRIPT'
wait_until active LoginPanel/login 15
tap LoginPanel/login/toggle
tap LoginPanel/login/btn_login
wait_until panel LoginPanel closed 15
SCRIPT
}
