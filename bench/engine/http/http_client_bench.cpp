// The frame loop polls the client every frame, almost always with nothing to deliver.
#include <benchmark/benchmark.h>

#include "engine/http/http_client.h"

namespace {

void BM_HttpClientIdlePoll(benchmark::State& state) {
  eng::HttpClient client;
  for (auto _ : state) client.poll();
}
BENCHMARK(BM_HttpClientIdlePoll);

}  // namespace

BENCHMARK_MAIN();
