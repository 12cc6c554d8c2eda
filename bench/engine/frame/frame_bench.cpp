// One frame of the update half of the App's loop on a mid-sized scene.
#include <benchmark/benchmark.h>

#include "engine/scene/world.h"
#include "engine/time/scheduler.h"
#include "engine/tween/tween.h"

namespace {

// Counts in both the update and the late update, so after one loop pass each instance has gone up
// by two. The empty-looking work makes the dispatch over the nodes the main cost, not the
// component's own code.
struct Ticker : eng::Component {
  int frames = 0;
  void onUpdate(float) override { ++frames; }
  void onLateUpdate(float) override { ++frames; }
};

void BM_Frame(benchmark::State& state) {
  // Declared first because the scheduler and the tweens are built on it and follow its time, and
  // it has to outlive both.
  eng::Clock clock;
  eng::Scheduler timers(clock);
  eng::Tweens tweens(clock);
  eng::World world;
  std::vector<eng::Node*> leaves;
  // 1 + 10 + 100 + 1900 = 2011 nodes, each with a component.
  eng::Node* root = world.createRoot("Canvas");
  root->addComponent<Ticker>();
  for (int a = 0; a < 10; ++a) {
    eng::Node* na = root->createChild("a");
    na->addComponent<Ticker>();
    for (int b = 0; b < 10; ++b) {
      eng::Node* nb = na->createChild("b");
      nb->addComponent<Ticker>();
      for (int c = 0; c < 19; ++c) {
        eng::Node* nc = nb->createChild("c");
        nc->addComponent<Ticker>();
        leaves.push_back(nc);
      }
    }
  }
  // Every third leaf gets one tween, so no node has two and the last index, 499 * 3 = 1497, stays
  // inside the 1,900 leaves. Durations run from 0.30 to 0.79 s, which spreads the loop ends over
  // different frames. Endless loops keep the tween load from running out, however many iterations
  // are timed.
  for (int i = 0; i < 500; ++i) {
    eng::Node* n = leaves[i * 3];
    double d = 0.3 + 0.01 * (i % 50);
    switch (i % 4) {
      case 0: tweens.moveX(n, 100, d).loops(-1, eng::LoopType::Yoyo); break;
      case 1: tweens.scale(n, 1.2f, d).loops(-1, eng::LoopType::Yoyo).ease(eng::Ease::OutBack); break;
      case 2: tweens.fade(n, 0, d).loops(-1, eng::LoopType::Yoyo).unscaled(); break;
      case 3: tweens.rotateZBy(n, 360, d).loops(-1).ease(eng::Ease::Linear); break;
    }
  }
  int fired = 0;
  for (int i = 0; i < 200; ++i)
    timers.every(eng::TimeSpan{i % 2 ? eng::TimeKind::Real : eng::TimeKind::Game, 0.1 + 0.01 * (i % 40)},
                 [&fired] { ++fired; }, leaves[i * 5 + 1]);

  // The clock moves first, since the delta, the timers and the tweens all read from it.
  for (auto _ : state) {
    clock.advance(1.0 / 60);
    float dt = float(clock.gameDelta());
    world.runStarts();
    world.runUpdates(dt);
    timers.runTimers();
    tweens.update();
    world.runLateUpdates(dt);
    timers.runEndOfFrame();
    world.flushDestroyed();
  }
  benchmark::DoNotOptimize(fired);
  state.counters["nodes"] = double(world.nodeCount());
  state.counters["tweens"] = double(tweens.count());
  state.counters["timers"] = double(timers.pendingCount());
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
