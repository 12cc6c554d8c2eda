// The frame loop drains the main queue every frame, almost always empty.
#include <benchmark/benchmark.h>

#include "engine/jobs/main_queue.h"

namespace {

void BM_MainQueueIdleDrain(benchmark::State& state) {
  eng::MainQueue queue;
  for (auto _ : state) benchmark::DoNotOptimize(queue.drain());
}
BENCHMARK(BM_MainQueueIdleDrain);

void BM_MainQueuePostAndDrain(benchmark::State& state) {
  eng::MainQueue queue;
  int sink = 0;
  for (auto _ : state) {
    for (int i = 0; i < 16; ++i) queue.post([&sink] { ++sink; });
    queue.drain();
  }
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_MainQueuePostAndDrain);

}  // namespace

BENCHMARK_MAIN();
