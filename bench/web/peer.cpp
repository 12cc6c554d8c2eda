// The peer workload of bench/engine/app (2,000 plain 40 × 40 rectangles, 500 looping position
// tweens, 200 repeating timers) on App::frame in the browser, with and without the draw list
// built: the same frames as the native benchmark, timed with the page's clock. Prints one line
// per variant; bench/web/measure.js reads them.
#include <emscripten.h>

#include <cstdio>
#include <memory>

#include "bench/support/peer_workload.h"
#include "engine/app/app.h"
#include "engine/ui/graphic.h"

namespace {

double run(bool draw, int frames) {
  eng::AppOptions o;
  o.assets = "/";
  o.dataRoot = "/tmp/peer";
  o.headless = true;
  auto app = std::make_unique<eng::App>(o);
  benchpeer::PeerWorkload peer(*app, 2000, true);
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
