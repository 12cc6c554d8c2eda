// Off-screen render time at 1080 × 1920 (software rendering): the launch scene, and a fixture
// of 2,000 nodes (images and labels in nested groups).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <filesystem>

#include "client/app/register_client.h"
#include "client/core/context.h"
#include "engine/app/app.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"

namespace {

struct Rig {
  std::filesystem::path assets = std::filesystem::path(FARM_SOURCE_DIR) / "data";
  std::unique_ptr<eng::FontLibrary> fonts;
  std::unique_ptr<eng::SpriteStore> sprites;
  std::unique_ptr<eng::FontMeasurer> measurer;
  std::unique_ptr<eng::App> app;
  std::unique_ptr<farm::Context> context;
  std::unique_ptr<eng::Renderer> renderer;
  Rig() {
    SDL_Init(0);
    fonts = std::move(*eng::FontLibrary::open());
    sprites = std::make_unique<eng::SpriteStore>(assets / "art");
    measurer = std::make_unique<eng::FontMeasurer>(*fonts);
    eng::AppOptions o;
    o.assets = assets;
    o.dataRoot = std::filesystem::temp_directory_path() / "bench-render";
    o.headless = true;
    app = std::make_unique<eng::App>(o);
    // The launch scene holds the game's own components, which reach the game's context.
    context = std::make_unique<farm::Context>(*app, *farm::loadSettings((assets / "settings" / "dev.json").string()));
    farm::Context::install(context.get());
    farm::registerClientComponents(app->registry());
    app->ui().setTextMeasurer(measurer.get());
    app->ui().setSpriteInfo(sprites.get());
    renderer = std::move(*eng::Renderer::offscreen(1080, 1920, *sprites, *fonts));
  }
  ~Rig() {
    app->world().clear();
    farm::Context::install(nullptr);
  }
};

void BM_RenderLaunchScene(benchmark::State& state) {
  Rig rig;
  if (!rig.app->world().loadSceneNow("Launch")) state.SkipWithError("no launch scene");
  rig.app->frame(1.0 / 60);
  rig.renderer->render(rig.app->world());  // first frame decodes and uploads the sprites
  for (auto _ : state) rig.renderer->render(rig.app->world());
}
BENCHMARK(BM_RenderLaunchScene)->Unit(benchmark::kMillisecond);

void BM_Render2000Nodes(benchmark::State& state) {
  Rig rig;
  eng::World& w = rig.app->world();
  eng::Node* canvas = w.createRoot("Canvas");
  canvas->setAnchors({0, 0}, {1, 1});
  canvas->setSizeDelta({0, 0});
  canvas->addComponent<eng::Canvas>();
  const char* sprites[] = {"veg_1", "coin", "key", "red_envelope"};
  int n = 1;
  for (int g = 0; g < 40 && n < 2000; ++g) {
    eng::Node* group = canvas->createChild("group" + std::to_string(g));
    group->setLocalPosition({float(g % 8) * 130 - 455, float(g / 8) * 380 - 760, 0});
    group->setSizeDelta({120, 360});
    ++n;
    for (int i = 0; i < 49 && n < 2000; ++i, ++n) {
      eng::Node* item = group->createChild("item");
      item->setSizeDelta({48, 48});
      item->setLocalPosition({float(i % 2) * 50 - 25, float(i / 2) * 14 - 170, 0});
      if (i % 5 == 4) {
        auto* t = item->addComponent<eng::Text>();
        t->setText(std::to_string(i) + "元");
        t->setFontSize(20);
      } else {
        item->addComponent<eng::Image>()->setSprite(sprites[i % 4]);
      }
    }
  }
  rig.app->frame(1.0 / 60);
  rig.renderer->render(w);
  state.counters["nodes"] = double(w.nodeCount());
  for (auto _ : state) rig.renderer->render(w);
}
BENCHMARK(BM_Render2000Nodes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
