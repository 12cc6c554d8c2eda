// One frame of the main scene in play: nine growing plots, the top bar's counter rolling and
// twelve red envelopes flying to it. The update half (everything App::frame does) and the
// off-screen software render at 1080 × 1920 are measured apart.
#include <benchmark/benchmark.h>


#include "client/account/gconfig.h"
#include "client/account/player.h"
#include "client/app/game_controller.h"
#include "client/farm/farm_controllers.h"
#include "client/net/api.h"
#include "client/rewards/top_menu_bar.h"
#include "bench/support/bench_game.h"
#include "engine/render/renderer.h"

namespace {

struct MainScene {
  farmbench::BenchGame game{"bench-main-frame", true};
  eng::App* app = &game.app();
  eng::Renderer* renderer = nullptr;
  farm::TopMenuBar* bar = nullptr;
  farm::ChipsFlyAttr* fly = nullptr;
  int64_t chips = 10000;

  // The state a login leaves, with every plot planted a minute ago on long timers, shown the
  // way the main controller starts the features (no requests: the state is set here).
  bool Play() {
    if (!game.PlayMain()) return false;
    renderer = game.renderer();
    if (!renderer) return false;
    farm::API* api = farm::API::Get();
    api->SetServerTime(1798100000);
    farm::GConfig& config = farm::GConfig::Get();
    config.landCD.assign(9, 3600);
    config.landGrow.assign(9, 10.f);
    farm::Player& player = farm::Player::Get();
    farm::LandGameBean land = player.Land();
    land.lands.assign(9, farm::LandInfoBean{1798100000 - 60, 1798100000 - 60, 360});
    land.storage.assign(9, 0);
    player.SetLandInfo(land);
    farm::BalanceBean balance = player.Balance();
    balance.chips = int(chips);
    player.SetBalance(balance);
    farm::GameController* controller = farm::GameController::Instance();
    if (!controller) return false;
    if (auto* f = controller->farm.get()) f->Init();
    bar = controller->topbar.get();
    if (!bar) return false;
    bar->Init();
    fly = bar->rb_fly;
    app->frame(1.0 / 60);
    return fly != nullptr;
  }

  // Keeps the counter rolling and twelve envelopes in the air.
  void KeepBusy() {
    if (bar->text_rp && bar->text_rp->current >= bar->text_rp->target) bar->text_rp->SetTarget(chips += 5000, 0);
    if (fly->InFlight() == 0) {
      farm::Player::Get().SetBalanceCache(farm::Player::Get().Balance());
      farm::FlyIn::Chips(nullptr, bar->node(), 12, 12);
    }
  }
};

void BM_MainFrameUpdate(benchmark::State& state) {
  MainScene scene;
  if (!scene.Play()) return state.SkipWithError("main scene not playable");
  for (auto _ : state) {
    scene.KeepBusy();
    scene.app->frame(1.0 / 60);
  }
  state.counters["nodes"] = double(scene.app->world().nodeCount());
  state.counters["tweens"] = double(scene.app->tweens().count());
}
BENCHMARK(BM_MainFrameUpdate)->Unit(benchmark::kMicrosecond);

void BM_MainFrameRender(benchmark::State& state) {
  MainScene scene;
  if (!scene.Play()) return state.SkipWithError("main scene not playable");
  scene.renderer->render(scene.app->world());  // the first frame decodes and uploads the sprites
  for (auto _ : state) {
    state.PauseTiming();
    scene.KeepBusy();
    scene.app->frame(1.0 / 60);
    state.ResumeTiming();
    scene.renderer->render(scene.app->world());
  }
}
BENCHMARK(BM_MainFrameRender)->Unit(benchmark::kMillisecond);

void BM_MainFrameUpdateAndRender(benchmark::State& state) {
  MainScene scene;
  if (!scene.Play()) return state.SkipWithError("main scene not playable");
  scene.renderer->render(scene.app->world());
  for (auto _ : state) {
    scene.KeepBusy();
    scene.app->frame(1.0 / 60);
    scene.renderer->render(scene.app->world());
  }
}
BENCHMARK(BM_MainFrameUpdateAndRender)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
