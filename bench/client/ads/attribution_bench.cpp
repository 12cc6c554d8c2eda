// Building and signing one attribution report: an ad-revenue report's own parameters, the
// common parameters (bundle, time, version, nonce), the sorted and escaped signed text, MD5
// and the two added fields. Aim: at most 20 µs.
#include <benchmark/benchmark.h>

#include "bench/support/bench_game.h"
#include "client/ads/admin_service.h"

namespace {

void BM_BuildAndSignAttributionReport(benchmark::State& state) {
  farmbench::BenchGame game("client_ads_bench");
  if (!game.error().empty()) return state.SkipWithError(game.error().c_str());
  for (auto _ : state) {
    farm::TParams p{{"af_id", "Editor"},
                    {"network_id", "b61f2a8c3e9d01"},
                    {"ad_source", "穿山甲Pangle"},
                    {"revenue", "0.000015"},
                    {"extra_id", "sim-1234567-42"},
                    {"type", "1005"}};
    farm::AdminService::CommonParams(p);
    farm::AdminService::Signature(p);
    benchmark::DoNotOptimize(p.back().second.data());
  }
}
BENCHMARK(BM_BuildAndSignAttributionReport)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
