// One clear of the link board with its fall, refill and dead-board check: on vegetable types
// alone, and on the real main scene's pooled cell nodes (the chain released as a finger would,
// the fall run at once instead of 0.35 s later). Aim: at most 50 µs.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "client/account/player.h"
#include "client/app/register_client.h"
#include "client/core/context.h"
#include "client/link/eliminate_attr.h"
#include "client/link/eliminate_controller.h"
#include "client/link/link_board.h"
#include "client/ui/ui_center.h"
#include "common/settings/settings.h"
#include "engine/app/app.h"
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
  std::filesystem::path assets = std::filesystem::path(FARM_SOURCE_DIR) / "data";
  std::unique_ptr<eng::App> app;
  std::unique_ptr<farm::Context> context;
  farm::EliminateController* board = nullptr;

  LinkScene() {
    eng::AppOptions o;
    o.assets = assets;
    o.dataRoot = std::filesystem::temp_directory_path() / "bench-link-clear";
    o.headless = true;
    app = std::make_unique<eng::App>(o);
    context = std::make_unique<farm::Context>(*app, *farm::loadSettings((assets / "settings" / "dev.json").string()));
    farm::Context::install(context.get());
    farm::registerClientComponents(app->registry());
  }
  ~LinkScene() {
    app->world().clear();
    farm::Context::install(nullptr);
  }
  bool Deal() {
    if (!app->world().loadSceneNow("Main")) return false;
    app->frame(1.0 / 60);
    farm::UICenter::HideAll();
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
