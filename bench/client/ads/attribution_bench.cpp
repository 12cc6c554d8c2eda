// Building and signing one attribution report: an ad-revenue report's own parameters, the
// common parameters (bundle, time, version, nonce), the sorted and escaped signed text, MD5
// and the two added fields. Aim: at most 20 µs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include <unistd.h>

#include "client/ads/admin_service.h"
#include "client/core/context.h"
#include "common/settings/settings.h"
#include "engine/app/app.h"

namespace {

void BM_BuildAndSignAttributionReport(benchmark::State& state) {
  auto root = std::filesystem::temp_directory_path() / ("client_ads_bench_" + std::to_string(::getpid()));
  {
    eng::AppOptions o;
    o.assets = std::filesystem::path(FARM_SOURCE_DIR) / "data";
    o.dataRoot = root;
    o.headless = true;
    auto app = std::make_unique<eng::App>(o);
    auto settings = farm::loadSettings(std::string(FARM_SOURCE_DIR) + "/data/settings/dev.json");
    if (!settings) {
      state.SkipWithError(settings.error().message.c_str());
      return;
    }
    farm::Context context(*app, *settings);
    farm::Context::install(&context);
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
    app.reset();
    farm::Context::install(nullptr);
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_BuildAndSignAttributionReport)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
