// Building and signing one game-server request: the common parameters, a claim's own
// parameters, the sorted parameter string, SHA-1 and the JSON body. Aim: at most 20 µs.
#include <benchmark/benchmark.h>

#include "bench/support/bench_game.h"
#include "client/net/api.h"
#include "client/net/ad_report.h"

namespace {

void BM_BuildAndSignRequest(benchmark::State& state) {
  farmbench::BenchGame game("client_net_bench");
  if (!game.error().empty()) return state.SkipWithError(game.error().c_str());
  game.context().serverUrl = "http://127.0.0.1:8080/api/";
  game.app().prefs().setString("user_auth", std::string(32, 't'));
  farm::API* api = farm::API::Get();
  for (auto _ : state) {
    auto request = api->CreateRequest("land/claim", "post");
    request->AddParam("index", 3);
    farm::AdReport::AddParams(*request);
    eng::HttpRequest http = request->BuildRequest(10);
    benchmark::DoNotOptimize(http.body.data());
    api->ClearAllRequest();
  }
}
BENCHMARK(BM_BuildAndSignRequest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
