#!/usr/bin/env bash
# The peer engine and App::frame on the same interface workload, alternately on one pinned core
# (CORE, default 3), RUNS rounds (default 3). Prints each run's per-frame cost and the ratio of
# the medians, with and without the draw list built. The peer is Godot 3 headless (Debian's
# godot3-server, installed by the peer's script when missing), run by ../shared/peers/run-godot.
# Usage: bench/engine/app/peer_compare.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=${1:-build}
peers=${PEERS:-$(cd .. && pwd)/shared/peers}
core=${CORE:-3}
runs=${RUNS:-3}
[ -x "$peers/run-godot" ] || { echo "no peer at $peers/run-godot (set PEERS)" >&2; exit 1; }
[ -x "$build/bin/bench-app-frame" ] || { echo "no $build/bin/bench-app-frame: build the benchmarks first" >&2; exit 1; }
ours() {  # prints the per-frame microseconds of one variant
  taskset -c "$core" "$build/bin/bench-app-frame" --benchmark_filter="BM_PeerWorkload/rects:2000/draw:$1\$" \
    --benchmark_min_time=1.2 --benchmark_format=csv 2>/dev/null | awk -F, '/^"BM_/ { print $4 }'
}
# Godot writes a logs/ folder where it runs: keep it out of the repository.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
godot=() plain=() drawn=()
for i in $(seq "$runs"); do
  g=$(cd "$scratch" && CORE=$core RUNS=1 "$peers/run-godot" | sed -n 's/.*per_frame_us=\([0-9.]*\).*/\1/p')
  p=$(ours 0)
  d=$(ours 1)
  printf 'run %d: godot3 %8.1f us/frame   App::frame %7.1f us   App::frame + draw list %7.1f us\n' "$i" "$g" "$p" "$d"
  godot+=("$g") plain+=("$p") drawn+=("$d")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
g=$(median "${godot[@]}") p=$(median "${plain[@]}") d=$(median "${drawn[@]}")
awk -v g="$g" -v p="$p" -v d="$d" 'BEGIN {
  printf "median: godot3 %.1f us, App::frame %.1f us (%.3f x the peer), with the draw list %.1f us (%.3f x the peer); aim <= 0.5 x\n", g, p, p / g, d, d / g }'
