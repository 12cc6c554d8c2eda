// Mapping a full login answer into LoginInfoBean (aim: at most 200 µs per answer), from the
// parsed value and from the answer's bytes (envelope parse included).
#include <benchmark/benchmark.h>

#include "client/account/beans.h"
#include "client/core/records/json_interface.h"
#include "engine/json/json.h"

namespace {

// Two benchmarks share the sample login answer built here, a payload with nested objects and
// arrays. One maps the ready value into the bean, so it times the mapping alone. The other starts
// from serialized bytes and pays for parsing the envelope as well, so the gap between the two is
// roughly the cost of the parse.
eng::Json fullLoginAnswer() {
  eng::Json lands = eng::Json::array();
  // Plots 0 to 2 get the distinct timestamps 1766400000 to 1766400002 and the other six get 0,
  // while grow_reward runs from 120 to 128.
  for (int i = 0; i < 9; ++i)
    lands.push_back({{"timestamp", i < 3 ? 1766400000 + i : 0}, {"grow_ts", 1766400000}, {"grow_reward", 120 + i}});
  eng::Json needs = eng::Json::array();
  for (int i = 0; i < 3; ++i) needs.push_back({{"order", i + 1}, {"type", 21 + i}, {"amount", 2 + i}});
  return {{"user_id", "100023"},
          {"authorization", "0123456789abcdef0123456789abcdef"},
          {"balance", {{"money", 1.25}, {"chips", 12500}}},
          {"date", "2026-12-22"},
          {"country", "CN"},
          {"country_code", 86},
          {"weixin", {{"nickname", "小农夫"}, {"headimgurl", "http://127.0.0.1:8080/avatar/1.png"}}},
          {"land", {{"lands", lands}, {"storage", {1, 0, 2, 0, 0, 0, 0, 0, 0}}, {"water", {{"count", 1}, {"remain", 9}}}}},
          {"bubble", {{"remain", 10}, {"no_ad_chips", 30}}},
          {"wheel", {{"remain", 20}, {"progress", 3}, {"cash_progress", 0}, {"next", 4}}},
          {"chips_box", {{"chance", 1}, {"chips", 800}, {"cache", 20}}},
          {"online", {{"remain", 8}, {"next_chips", 66}}},
          {"order", {{"order_need", needs}, {"key", 2}, {"complete_count", 5}, {"wheel_count", 1}, {"next_reward_order", 3}}},
          {"count", {{"game_manure_count", 2}, {"daily_ad_count", 7}, {"manure_daily_life", 3}}},
          {"guide", {{"1", 1}, {"2", 1}, {"3", 0}, {"4", 0}, {"5", 0}}},
          {"abtest_tags", {{"video_cd", "B"}, {"other", "A"}}},
          {"cash", {{"count", {{"5", 1}, {"6", 1}, {"7", 0}}}, {"day_count", 2}}},
          {"sign", {{"status", 1}, {"now_days", 3}}},
          {"verification_check", 987654321}};
}

void BM_MapLoginAnswer(benchmark::State& state) {
  // Registration and the building of the answer stay outside the timed loop. Destroying the bean
  // at the end of each pass is timed.
  farm::JsonInterface::RegisterLaunchImporters();
  const eng::Json data = fullLoginAnswer();
  for (auto _ : state) {
    auto info = farm::FromJson<farm::LoginInfoBean>(data);
    benchmark::DoNotOptimize(info);
  }
}
BENCHMARK(BM_MapLoginAnswer)->Unit(benchmark::kMicrosecond);

void BM_ParseAndMapLoginAnswer(benchmark::State& state) {
  farm::JsonInterface::RegisterLaunchImporters();
  // Serialized once, so the loop reads the same bytes each time.
  const std::string bytes = eng::dumpJson({{"code", 0}, {"time", 1766400000}, {"msg", ""}, {"data", fullLoginAnswer()}});
  for (auto _ : state) {
    auto answer = eng::parseJson(bytes, "login answer");
    // A parse failure ends the run with its message before the answer is dereferenced.
    if (!answer) return state.SkipWithError(answer.error().message.c_str());
    auto info = farm::FromJson<farm::LoginInfoBean>((*answer)["data"]);
    benchmark::DoNotOptimize(info);
  }
  // The total covers all iterations: 1000 passes over 1500 bytes would report 1500000.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ParseAndMapLoginAnswer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
