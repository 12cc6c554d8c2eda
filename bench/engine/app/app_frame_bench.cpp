// The client's real loop, App::frame, on the interface workload the peer engine runs
// (bench/engine/app/peer_compare.sh runs both on one pinned core): 2,000 plain colour
// rectangles of 40 × 40 (100 under the root canvas, the rest under one of those), 500 looping
// position tweens (in-out sine, restart, 1.0 to 1.6 s), 200 repeating timers (0.25 to 0.70 s),
// 60 frames of warm-up, then frames of 1/60 s. Variants: with the draw list built after each
// frame (what the renderer and the pointer read), and 4 × and 16 × the rectangles; a static
// variant (no tweens, no timers) gives the cost per static node.
#include <benchmark/benchmark.h>

#include "bench/engine/app/bench_app.h"
#include "engine/ui/graphic.h"

namespace {

struct Workload {
  std::unique_ptr<eng::App> app = benchapp::makeApp("bench-app-frame");
  benchpeer::PeerWorkload peer;
  eng::DrawList drawList;

  Workload(int rects, bool animated) : peer(*app, rects, animated) {
    if (animated) warmUp(false);
  }

  void frame(bool draw) {
    app->frame(1.0 / 60);
    if (draw) {
      benchmark::DoNotOptimize(drawList.build(app->world()).data());
    }
  }
  void warmUp(bool draw) {
    for (int i = 0; i < 60; ++i) frame(draw);
  }
};

void report(benchmark::State& state, const Workload& w) {
  double nodes = double(w.app->world().nodeCount());
  state.counters["nodes"] = nodes;
  state.counters["ns_per_node"] =
      benchmark::Counter(nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Args: rectangles, draw list built (0/1).
void BM_PeerWorkload(benchmark::State& state) {
  bool draw = state.range(1) != 0;
  Workload w(int(state.range(0)), true);
  w.warmUp(draw);
  for (auto _ : state) w.frame(draw);
  report(state, w);
  state.counters["timer_ticks"] = w.peer.ticks();
}
BENCHMARK(BM_PeerWorkload)
    ->ArgNames({"rects", "draw"})
    ->ArgsProduct({{2000, 8000, 32000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// Args: rectangles, draw list built (0/1). Nothing moves: the cost of a node that stays put.
void BM_StaticNodes(benchmark::State& state) {
  bool draw = state.range(1) != 0;
  Workload w(int(state.range(0)), false);
  w.warmUp(draw);
  for (auto _ : state) w.frame(draw);
  report(state, w);
}
BENCHMARK(BM_StaticNodes)
    ->ArgNames({"rects", "draw"})
    ->ArgsProduct({{2000, 8000, 32000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// A pointer hit test on the static 2,000 rectangles, at points spread over the canvas: the
// dispatcher's tree walk (what every press and move costs), against the draw list built and
// tried from the top (what it cost before).
void BM_PointerHit(benchmark::State& state) {
  bool drawList = state.range(0) != 0;
  Workload w(2000, false);
  w.warmUp(false);
  int i = 0, found = 0;
  for (auto _ : state) {
    eng::Vec2 p{float((i * 37) % 1080), float((i * 91) % 1920)};
    ++i;
    eng::Node* hit = nullptr;
    if (drawList) {
      const auto& items = w.drawList.build(w.app->world());
      for (auto it = items.rbegin(); it != items.rend() && !hit; ++it)
        if (it->graphic->raycastTarget() && it->graphic->hitTest(p)) hit = it->node;
    } else {
      hit = w.app->pointer().hit(p);
    }
    found += hit != nullptr;
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit_share"] = double(found) / std::max(1, i);
}
BENCHMARK(BM_PointerHit)->ArgNames({"draw_list"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
