// The peer workload of bench/engine/app (2,000 plain 40 × 40 rectangles, 500 looping position
// tweens, 200 repeating timers) on App::frame in the browser, with and without the draw list
// built: the same frames as the native benchmark, timed with the page's clock. Prints one line
// per variant; bench/web/measure.js reads them.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "engine/app/app.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"

namespace {

double run(bool draw, int frames) {
  eng::AppOptions o;
  o.assets = "/";
  o.dataRoot = "/tmp/peer";
  o.headless = true;
  auto app = std::make_unique<eng::App>(o);
  eng::Node* root = app->world().createRoot("Canvas");
  root->setAnchors({0, 0}, {1, 1});
  root->setSizeDelta({0, 0});
  root->addComponent<eng::Canvas>();
  std::vector<eng::Node*> nodes;
  for (int i = 0; i < 2000; ++i) {
    eng::Node* parent = i < 100 ? root : nodes[size_t(i % 100)];
    eng::Node* r = parent->createChild("rect");
    r->setAnchors({0, 1}, {0, 1});
    r->setPivot({0, 1});
    r->setSizeDelta({40, 40});
    r->setAnchoredPosition({float((i * 7) % 1000), -float((i * 13) % 1800)});
    r->addComponent<eng::Image>()->setSprite("white");
    nodes.push_back(r);
  }
  for (int i = 0; i < 500; ++i)
    app->tweens()
        .moveLocal(nodes[size_t(i * 4)], {500, -900}, 1.0 + (i % 7) * 0.1)
        .from(eng::Vec2{0, 0})
        .ease(eng::Ease::InOutSine)
        .loops(-1, eng::LoopType::Restart);
  int ticks = 0;
  for (int i = 0; i < 200; ++i) app->scheduler().every(eng::realSeconds(0.25 + (i % 10) * 0.05), [&] { ++ticks; }, root);
  eng::DrawList list;
  size_t sink = 0;
  auto frame = [&] {
    app->frame(1.0 / 60);
    if (draw) sink += list.build(app->world()).size();
  };
  for (int i = 0; i < 120; ++i) frame();
  double start = emscripten_get_now();
  for (int i = 0; i < frames; ++i) frame();
  double us = (emscripten_get_now() - start) * 1000 / frames;
  if (sink == 1) std::printf(" ");
  return us;
}

}  // namespace

int main() {
  std::printf("peer: rects=2000 draw=0: %.1f us per frame\n", run(false, 1200));
  std::printf("peer: rects=2000 draw=1: %.1f us per frame\n", run(true, 1200));
  return 0;
}
