// Building and signing one game-server request: the common parameters, a claim's own
// parameters, the sorted parameter string, SHA-1 and the JSON body. Aim: at most 20 µs.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include <unistd.h>

#include "client/core/context.h"
#include "client/net/api.h"
#include "client/net/ad_report.h"
#include "common/settings/settings.h"
#include "engine/app/app.h"

namespace {

void BM_BuildAndSignRequest(benchmark::State& state) {
  auto root = std::filesystem::temp_directory_path() / ("client_net_bench_" + std::to_string(::getpid()));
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
    context.serverUrl = "http://127.0.0.1:8080/api/";
    farm::Context::install(&context);
    app->prefs().setString("user_auth", std::string(32, 't'));
    farm::API* api = farm::API::Get();
    for (auto _ : state) {
      auto request = api->CreateRequest("land/claim", "post");
      request->AddParam("index", 3);
      farm::AdReport::AddParams(*request);
      eng::HttpRequest http = request->BuildRequest(10);
      benchmark::DoNotOptimize(http.body.data());
      api->ClearAllRequest();
    }
    app.reset();  // its components still reach the context while they go
    farm::Context::install(nullptr);
  }
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_BuildAndSignRequest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
