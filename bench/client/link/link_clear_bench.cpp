// One clear of the link board with its fall, refill and dead-board check: on vegetable types
// alone, and on the real main scene's pooled cell nodes (the chain released as a finger would,
// the fall run at once instead of 0.35 s later). Aim: at most 50 µs.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "bench/support/bench_game.h"
#include "client/account/player.h"
#include "client/link/eliminate_attr.h"
#include "client/link/eliminate_controller.h"
#include "client/link/link_board.h"
#include "engine/random/random.h"
#include "engine/scene/world.h"

namespace {

void BM_LinkClearOnTypes(benchmark::State& state) {
  eng::Random random(9);
  farm::LinkBoard board;
  for (int x = 0; x < 5; ++x)
    for (int y = 0; y < 4; ++y) board.Set(x, y, int(farm::EliminateConfig::GetRandomVeg(random)));
  std::vector<farm::LinkBoard::Move> moves;
  std::array<int, 5> refill{};
  for (auto _ : state) {
    for (int y = 0; y < 3; ++y) board.Set(0, y, 0);  // a chain of three up column 0
    moves.clear();
    board.Fall(moves, refill);
    for (int x = 0; x < 5; ++x)
      for (int i = 0; i < refill[size_t(x)]; ++i) board.Set(x, 4 - refill[size_t(x)] + i, int(farm::EliminateConfig::GetRandomVeg(random)));
    benchmark::DoNotOptimize(board.AnyEmpty() || board.HasChain());
  }
}
BENCHMARK(BM_LinkClearOnTypes)->Unit(benchmark::kMicrosecond);

struct LinkScene {
  farmbench::BenchGame game{"bench-link-clear"};
  eng::App* app = &game.app();
  farm::EliminateController* board = nullptr;

  bool Deal() {
    if (!game.PlayMain()) return false;
    farm::TextMap<int> guide;
    guide.entries.emplace_back("5", 1);
    farm::Player::Get().SetGuideInfo(guide);
    board = app->world().findFirst<farm::EliminateController>();
    if (!board) return false;
    board->Init(false);
    Settle();
    return board->Item(0, 0) != nullptr;
  }
  // Let the clearing effects finish and the cells return to the pool.
  void Settle() {
    for (int i = 0; i < 80; ++i) app->frame(1.0 / 60);
  }
};

void BM_LinkClearOnNodes(benchmark::State& state) {
  LinkScene scene;
  if (!scene.Deal()) return state.SkipWithError("the link board was not dealt");
  farm::EliminateController& board = *scene.board;
  for (auto _ : state) {
    state.PauseTiming();
    scene.Settle();
    for (int y = 0; y < 3; ++y) board.Item(0, y)->Init(farm::VegType::YuMi, 0, y, false);
    state.ResumeTiming();
    board.HandDown(farm::VegType::YuMi);
    for (int y = 0; y < 3; ++y) board.AddInSelect(board.Item(0, y));
    board.HandUp();
    board.RecoverItems();
    benchmark::DoNotOptimize(board.Snapshot().HasChain());
  }
}
BENCHMARK(BM_LinkClearOnNodes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
