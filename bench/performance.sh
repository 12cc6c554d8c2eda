#!/usr/bin/env bash
# Every performance figure of the README in one run, each beside its aim: the frame against the
# peer engine, the cost per static node, software rendering of every screen, peak memory of the
# headless client, new guests on a large store, and the login answer. Run it on a quiet machine;
# CORE (default 3) pins the frame and render benchmarks to one core.
# Usage: bench/performance.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
core=${CORE:-3}
for b in bench-app-frame bench-table-view bench-screens bench-render farm_server_bench client_account_bench bench-link-clear farm farm-server; do
  [ -x "$build/bin/$b" ] || { echo "no $build/bin/$b: build with -DFARM_BENCH=ON first" >&2; exit 1; }
done
csv() {  # BENCH FILTER -> "name,cpu_time,counters..." lines
  taskset -c "$core" "$build/bin/$1" --benchmark_filter="$2" --benchmark_format=csv "${@:3}" 2>/dev/null | grep '^"BM_'
}
col() { awk -F, -v n="$1" -v c="$2" '$1 == "\"" n "\"" { print $c }'; }

echo "== frame: the peer workload on App::frame, alternately with the peer on core $core"
CORE=$core bench/engine/app/peer_compare.sh "$build"

echo "== cost per static node (App::frame with the draw list built; aim: flat within 1.5 x from 2,000 to 32,000)"
static=$(csv bench-app-frame 'BM_StaticNodes/.*/draw:1' --benchmark_min_time=1)
first=""
for n in 2000 8000 32000; do
  us=$(echo "$static" | col "BM_StaticNodes/rects:$n/draw:1" 4)
  per=$(awk -v us="$us" -v n="$n" 'BEGIN { printf "%.1f", us * 1000 / (n + 1) }')
  [ -n "$first" ] || first=$per
  awk -v n="$n" -v us="$us" -v per="$per" -v f="$first" 'BEGIN { printf "  %6d nodes: %8.1f us per frame, %5.1f ns per node (%.2f x the 2,000-node cost)\n", n, us, per, per / f }'
done

echo "== every screen in software at 1080 x 1920 (aims: warm <= 8 ms, cold <= 60 ms, a panel's first frame <= 16.7 ms, shade <= 1.5 ms)"
# CPU time per frame; the shade's figure is its own manual time (real time). Cold: a fresh font
# library, sprite store and renderer inside the timer. Open: a panel's first frame over the farm,
# the worst frame of its first second, and its first frame when opened a second time.
# Two runs: a CSV's counter columns are those of its first row. The sprite store's worker, which
# draws art ahead, gets a second core beside the main thread's, as on a phone.
screens() { taskset -c "$core,$((core + 1))" "$build/bin/bench-screens" --benchmark_filter="$1" --benchmark_format=csv 2>/dev/null | grep '^"BM_'; }
{ screens '-BM_Open'; screens 'BM_Open'; } | awk -F, '
  { gsub(/"/, "", $1); split($1, p, "/") }
  $1 ~ /FullScreenShade/ { shade = $3; next }
  { kind = p[1]; screen = p[2] }
  kind == "BM_LoginScreenWarm" { kind = "BM_Warm"; screen = "Login" }
  kind == "BM_LoginScreenCold" { kind = "BM_Cold"; screen = "Login" }
  kind == "BM_MainSceneWarm" { kind = "BM_Warm"; screen = "Main" }
  kind == "BM_MainSceneCold" { kind = "BM_Cold"; screen = "Main" }
  !(screen in seen) { seen[screen] = 1; order[++n] = screen }
  # Counter columns come in name order: again_ms (open only), worst_ms.
  { t[kind, screen] = $4; w[kind, screen] = kind == "BM_Open" ? $12 : $11; a[kind, screen] = kind == "BM_Open" ? $11 : "" }
  function cell(v, aim, key) { if (v == "") return sprintf("%9s", "-"); over[key] += v > aim; return sprintf("%8.1f%s", v, v > aim ? "*" : " ") }
  END {
    printf "  %-22s %9s %9s %9s %9s %9s\n", "screen (ms)", "warm", "cold", "open", "worst", "again"
    for (i = 1; i <= n; i++) { s = order[i]
      printf "  %-22s %s %s %s %s %s\n", s, cell(t["BM_Warm", s], 8, "warm"), cell(t["BM_Cold", s], 60, "cold"),
        cell(t["BM_Open", s], 16.7, "open"), cell(w["BM_Open", s], 16.7, "worst"), cell(a["BM_Open", s], 16.7, "again") }
    printf "  %d screens; over the aim (*): warm %d, cold %d, first frame %d, worst opening frame %d\n", n, over["warm"], over["cold"], over["open"], over["worst"]
    printf "  one full-screen shade: %.2f ms\n", shade }'

echo "== peak resident memory of the headless client (aim <= 64 MB)"
bench/client/peak_memory.sh "$build" | tail -1 | sed 's/^/  /'

echo "== new guests per second (aim: on 100,000 players within 1.5 x the empty store's rate)"
guests=$(taskset -c "$core" "$build/bin/farm_server_bench" --benchmark_filter=BM_NewGuest 2>/dev/null | grep '^BM_NewGuest')
empty=$(echo "$guests" | sed -n 's|^BM_NewGuest/players:0/.*guests_per_s=\([0-9.k]*\)/s.*|\1|p')
full=$(echo "$guests" | sed -n 's|^BM_NewGuest/players:100000/.*guests_per_s=\([0-9.k]*\)/s.*|\1|p')
awk -v e="$empty" -v f="$full" 'function v(x) { return x ~ /k$/ ? substr(x, 1, length(x) - 1) * 1000 : x + 0 }
  BEGIN { printf "  empty store %.0f/s, 100,000 players %.0f/s: the empty store %.2f x as fast\n", v(e), v(f), v(e) / v(f) }'

echo "== the login answer mapped from its bytes, parse included (aim <= 200 us)"
csv client_account_bench '.' | awk -F, '{ gsub(/"/, "", $1); printf "  %-34s %8.1f us\n", $1, $4 }'

echo "== one link clear with its fall, refill and dead-board check (aim <= 50 us)"
csv bench-link-clear '.' | awk -F, '{ gsub(/"/, "", $1); printf "  %-34s %8.2f us\n", $1, $4 }'

echo "== a table view scrolled by the wheel: 100,000 rows against 100 (aims: within 1.2 x; live cells <= three windows of rows + 2)"
rows=$(csv bench-table-view '.')
small=$(echo "$rows" | col "BM_TableViewScroll/rows:100" 4)
large=$(echo "$rows" | col "BM_TableViewScroll/rows:100000" 4)
live=$(echo "$rows" | col "BM_TableViewScroll/rows:100000" 12)
limit=$(echo "$rows" | col "BM_TableViewScroll/rows:100000" 11)
awk -v s="$small" -v l="$large" -v live="$live" -v limit="$limit" 'BEGIN { printf "  100 rows %.1f us, 100,000 rows %.1f us per frame: %.2f x; at most %d live cells (limit %d)\n", s, l, l / s, live, limit }'

echo "== the real window's start-up on the wall clock (aim: playable within 1.05 x the 2.04 s loading floor)"
if command -v Xvfb >/dev/null; then bench/client/window_startup.sh "$build" | sed 's/^/  /'; else echo "  skipped: no Xvfb (bash scripts/setup.sh)"; fi

echo "== a pointer hit test on 2,000 rectangles: the tree walk against the draw list tried from the top"
hits=$(csv bench-app-frame 'BM_PointerHit')
walk=$(echo "$hits" | col "BM_PointerHit/draw_list:0" 4) list=$(echo "$hits" | col "BM_PointerHit/draw_list:1" 4)
awk -v w="$walk" -v l="$list" 'BEGIN { printf "  tree walk %.1f us, draw list %.1f us: %.2f x\n", w, l, l / w }'

echo "== the main scene redrawn by what changed (aim: nothing drawn when nothing changed; a small change costs its rectangles)"
csv bench-render 'BM_MainScene' | awk -F, '{ gsub(/"/, "", $1); printf "  %-40s %8.1f us\n", $1, $4 }'

echo "== the real window left alone on the farm, then a click (aims: <= 0.25 of a core; the click shown within 16.7 ms)"
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  bench/client/idle_window.sh "$build" | grep -v '^\[' | sed 's/^/  /'
else
  echo "  skipped: no Xvfb or xdotool (bash scripts/setup.sh)"
fi
