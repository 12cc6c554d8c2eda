// Off-screen render time at 1080 × 1920 (software rendering): the launch scene, and a fixture
// of 2,000 nodes (images and labels in nested groups).
#include <benchmark/benchmark.h>

#include "bench/support/bench_game.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"

namespace {

// The launch scene holds the game's own components, which reach the game's context.
struct Rig {
  // Must stay the first member: the two pointers below are initialised from it, in declaration
  // order.
  farmbench::BenchGame game{"bench-render", true};
  eng::App* app = &game.app();
  eng::Renderer* renderer = game.renderer();
};

void BM_RenderLaunchScene(benchmark::State& state) {
  Rig rig;
  if (!rig.renderer) return state.SkipWithError(rig.game.error().c_str());
  if (!rig.app->world().loadSceneNow("Launch")) state.SkipWithError("no launch scene");
  rig.app->frame(1.0 / 60);
  rig.renderer->render(rig.app->world());  // first frame decodes and uploads the sprites
  // The scene isn't advanced between renders, so this times drawing the same still picture again,
  // without update work.
  for (auto _ : state) rig.renderer->render(rig.app->world());
}
BENCHMARK(BM_RenderLaunchScene)->Unit(benchmark::kMillisecond);

void BM_Render2000Nodes(benchmark::State& state) {
  Rig rig;
  if (!rig.renderer) return state.SkipWithError(rig.game.error().c_str());
  eng::World& w = rig.app->world();
  eng::Node* canvas = w.createRoot("Canvas");
  canvas->setAnchors({0, 0}, {1, 1});
  canvas->setSizeDelta({0, 0});
  canvas->addComponent<eng::Canvas>();
  const char* sprites[] = {"veg_1", "coin", "key", "red_envelope"};
  // Starts at 1 for the canvas and counts groups and items alike. A full group adds 50 nodes, so
  // 39 groups bring it to 1951; the fortieth makes it 1952 and has room for only 48 items before
  // the limit of 2,000.
  int n = 1;
  for (int g = 0; g < 40 && n < 2000; ++g) {
    eng::Node* group = canvas->createChild("group" + std::to_string(g));
    // Eight columns and five rows centred on the canvas: x runs from -455 to 455 and y from -760
    // to 760.
    group->setLocalPosition({float(g % 8) * 130 - 455, float(g / 8) * 380 - 760, 0});
    group->setSizeDelta({120, 360});
    ++n;
    for (int i = 0; i < 49 && n < 2000; ++i, ++n) {
      eng::Node* item = group->createChild("item");
      item->setSizeDelta({48, 48});
      // Two columns with rows 14 apart, while items are 48 high, so neighbours overlap and pixels
      // are drawn more than once.
      item->setLocalPosition({float(i % 2) * 50 - 25, float(i / 2) * 14 - 170, 0});
      // Items 4, 9, up to 44 become labels, nine in each group; the rest cycle through the four
      // sprites.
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

// The main scene redrawn frame after frame by what changed: arg 0, nothing (the frame still
// builds the draw list and compares every graphic's look with the last frame's), arg 1, one
// small label's text (the coins on the top bar, as a reward counts up). Against a full redraw
// of the same scene (BM_MainSceneWhole).
void BM_MainSceneChanges(benchmark::State& state) {
  Rig rig;
  if (!rig.renderer) return state.SkipWithError(rig.game.error().c_str());
  if (!rig.game.PlayMain()) return state.SkipWithError("no main scene");
  eng::World& w = rig.app->world();
  // The first live label with a text on the farm's top bar, else anywhere.
  eng::Text* label = nullptr;
  w.visit([&](eng::Node& n) {
    if (label || !n.activeInHierarchy()) return;
    if (auto* t = n.getComponent<eng::Text>(); t && t->enabled() && !t->text().empty() && n.size().x < 400) label = t;
  });
  if (!label) return state.SkipWithError("no label on the main scene");
  std::string original = label->text();
  rig.renderer->render(w);
  rig.renderer->render(w);
  bool change = state.range(0) != 0;
  long long pixels = 0;
  int i = 0;
  for (auto _ : state) {
    if (change) label->setText(original + std::to_string(i++ % 10));
    rig.renderer->renderChanges(w);
    for (const eng::PixelRect& r : rig.renderer->damage()) pixels += r.area();
  }
  state.counters["pixels_drawn"] = double(pixels) / double(std::max<int64_t>(1, state.iterations()));
  state.SetLabel(label->node()->path());
}
BENCHMARK(BM_MainSceneChanges)->ArgName("label_changed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MainSceneWhole(benchmark::State& state) {
  Rig rig;
  if (!rig.renderer) return state.SkipWithError(rig.game.error().c_str());
  if (!rig.game.PlayMain()) return state.SkipWithError("no main scene");
  rig.renderer->render(rig.app->world());
  rig.renderer->render(rig.app->world());
  for (auto _ : state) rig.renderer->render(rig.app->world());
}
BENCHMARK(BM_MainSceneWhole)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
