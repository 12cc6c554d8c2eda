// One login answer's way from bytes to the success handler: the envelope, the notifications
// into the player, the mapping into LoginInfoBean. The "parses" counter is the number of JSON
// texts read per answer (eng::parsedTextsOnThisThread): 1 (the road used to read it three
// times: the "looks like JSON" check, the log mask, the envelope).
#include <benchmark/benchmark.h>

#include "bench/support/bench_game.h"
#include "client/account/beans.h"
#include "client/account/player.h"
#include "client/app/api_hooks.h"
#include "client/core/records/json_interface.h"
#include "client/net/answer.h"
#include "client/net/api.h"

namespace {

std::string loginAnswerText() {
  eng::Json lands = eng::Json::array();
  for (int i = 0; i < 9; ++i)
    lands.push_back({{"timestamp", 1766400000 + i}, {"grow_ts", 1766400000}, {"grow_reward", 120 + i}});
  eng::Json data = {{"user_id", "100023"},
                    {"authorization", "0123456789abcdef0123456789abcdef"},
                    {"balance", {{"money", 1.25}, {"chips", 12500}}},
                    {"date", "2026-12-22"},
                    {"country", "CN"},
                    {"land", {{"lands", lands}, {"storage", {1, 0, 2, 0, 0, 0, 0, 0, 0}}, {"water", {{"count", 1}, {"remain", 9}}}}},
                    {"wheel", {{"remain", 20}, {"progress", 3}, {"cash_progress", 0}, {"next", 4}}},
                    {"chips_box", {{"chance", 1}, {"chips", 800}, {"cache", 20}}},
                    {"count", {{"game_manure_count", 2}, {"daily_ad_count", 7}, {"manure_daily_life", 3}}},
                    {"guide", {{"1", 1}, {"2", 1}, {"3", 0}}},
                    {"abtest_tags", {{"video_cd", "B"}}},
                    {"sign", {{"status", 1}, {"now_days", 3}}}};
  eng::Json envelope = {{"code", 0},
                        {"time", 1766400000},
                        {"data", data},
                        {"notification",
                         {{{"name", "daily_ad_count"}, {"value", 7}},
                          {{"name", "chips_box"}, {"value", {{"chips", 500}, {"add", 10}, {"cache", 20}}}}}}};
  return eng::dumpJson(envelope);
}

// The game with the launch's answer hooks and importers; its requests go nowhere.
struct Game : farmbench::BenchGame {
  Game() : BenchGame("client_answer_bench") {
    context().serverUrl = "http://127.0.0.1:9/api/";
    apiHooks = farm::InstallApiHooks();
    farm::JsonInterface::RegisterLaunchImporters();
  }
  eng::HookHandle apiHooks;
};

const std::string kText = loginAnswerText();

void BM_ParseAnswerOnce(benchmark::State& state) {
  for (auto _ : state) {
    auto parsed = farm::ParseAnswer(kText, "bench");
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseAnswerOnce)->Unit(benchmark::kMicrosecond);

void BM_MapLoginData(benchmark::State& state) {
  Game game;
  const eng::Json data = (*farm::ParseAnswer(kText, "bench"))["data"];
  for (auto _ : state) {
    auto info = farm::FromJson<farm::LoginInfoBean>(data);
    benchmark::DoNotOptimize(info);
  }
}
BENCHMARK(BM_MapLoginData)->Unit(benchmark::kMicrosecond);

void BM_AnswerBytesToSuccessHandler(benchmark::State& state) {
  Game game;
  farm::API* api = farm::API::Get();
  int handled = 0;
  farm::Player::Get();  // made (and its cached account read) before the count starts
  const uint64_t parsedBefore = eng::parsedTextsOnThisThread();
  for (auto _ : state) {
    auto request = api->CreateRequest("user/guest", "post");
    request->AddSuccessedHandler([&](const farm::JsonValue& data) {
      auto info = farm::FromJson<farm::LoginInfoBean>(data);
      benchmark::DoNotOptimize(info);
      ++handled;
    });
    eng::HttpResponse response;
    response.status = 200;
    response.hasBody = true;
    response.body = kText;
    request->Receive(std::move(response));
  }
  if (handled != int(state.iterations())) state.SkipWithError("the success handler did not run for every answer");
  state.counters["parses"] = double(eng::parsedTextsOnThisThread() - parsedBefore) / double(state.iterations());
}
BENCHMARK(BM_AnswerBytesToSuccessHandler)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
