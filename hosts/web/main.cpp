// The game in a browser page: the same client as the desktop window, driven by the page's
// animation frames. The page's glue (shell.js) mounts the browser's storage before main() runs.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include "common/settings/settings.h"
#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/json/json.h"
#include "engine/render/renderer.h"
#include "engine/ui/text.h"
#include "hosts/automation/runner.h"
#include "hosts/farm/game.h"
#include "hosts/farm/options.h"
#include "hosts/farm/sdl_pointer.h"
#include "hosts/web/web_runner.h"

extern "C" void farm_web_library_deps();  // hosts/web/library.js

namespace {

// A query parameter of the page's address, or "" when absent.
EM_JS(char*, farm_query, (const char* name), {
  var v = new URLSearchParams(location.search).get(UTF8ToString(name));
  if (v === null) return 0;
  var n = lengthBytesUTF8(v) + 1;
  var p = _malloc(n);
  stringToUTF8(v, p, n);
  return p;
});
EM_JS(char*, farm_origin, (), {
  var v = location.origin;
  var n = lengthBytesUTF8(v) + 1;
  var p = _malloc(n);
  stringToUTF8(v, p, n);
  return p;
});
// The canvas's size in CSS pixels: the largest 9:16 box in the page's viewport, and the
// device's pixels per CSS pixel.
EM_JS(void, farm_fit, (int* w, int* h, double* ratio), {
  var vw = window.innerWidth, vh = window.innerHeight;
  var fw = Math.min(vw, vh * 9 / 16);
  HEAP32[w >> 2] = Math.max(1, Math.floor(fw));
  HEAP32[h >> 2] = Math.max(1, Math.floor(fw * 16 / 9));
  HEAPF64[ratio >> 3] = window.devicePixelRatio || 1;
});
// The canvas shown at its CSS size while its pixels are the device's.
EM_JS(void, farm_css_size, (int w, int h), {
  Module.canvas.style.width = w + 'px';
  Module.canvas.style.height = h + 'px';
});
EM_JS(void, farm_ready, (), { if (Module.farmReady) Module.farmReady(); });
EM_JS(void, farm_offer_download, (const char* path), {
  if (Module.farmOfferDownload) Module.farmOfferDownload(UTF8ToString(path));
});
EM_JS(void, farm_script_finished, (const char* failure), {
  if (Module.farmScriptFinished) Module.farmScriptFinished(UTF8ToString(failure));
});

std::string taken(char* v) {
  if (!v) return {};
  std::string s = v;
  std::free(v);
  return s;
}

std::string query(const char* name) { return taken(farm_query(name)); }

// Everything the page keeps from main() on: the browser calls frame() for ever after.
struct Page {
  host::Options opt;
  farm::Settings settings;
  std::unique_ptr<eng::FontLibrary> fonts;
  std::unique_ptr<eng::SpriteStore> sprites;
  std::unique_ptr<eng::FontMeasurer> measurer;
  std::unique_ptr<host::Game> game;
  SDL_Window* window = nullptr;
  std::unique_ptr<eng::Renderer> renderer;
  std::unique_ptr<host::Runner> runner;
  std::unique_ptr<host::WebRunner> script;
  host::RunnerHooks hooks;
  double last = 0;
  double lastFrameCpuMs = 0;
  size_t galleryOffered = 0;  // pictures saved to the gallery and offered as downloads
  bool scriptReported = false;
  int cssW = 1, cssH = 1;  // the canvas's size on the page
};
Page* page = nullptr;

// The window is made in the device's pixels, without SDL's high-DPI mode: SDL's framebuffer in
// the page is as large as the window in CSS pixels in that mode, so a 3x phone showed the game
// in the canvas's top-left third. The canvas is then scaled down to its CSS size.
struct Fit {
  int cssW = 1, cssH = 1, pixelW = 1, pixelH = 1;
};
Fit fit() {
  Fit f;
  double ratio = 1;
  farm_fit(&f.cssW, &f.cssH, &ratio);
  // Past two device pixels per CSS pixel a phone's picture gains little, while every frame
  // the page copies costs the square of the ratio.
  ratio = std::clamp(ratio, 1.0, 2.0);
  f.pixelW = std::max(1, int(std::lround(f.cssW * ratio)));
  f.pixelH = std::max(1, int(std::lround(f.cssH * ratio)));
  return f;
}

void fitWindow() {
  Fit f = fit();
  int cw = 0, ch = 0;
  SDL_GetWindowSize(page->window, &cw, &ch);
  if (cw != f.pixelW || ch != f.pixelH) SDL_SetWindowSize(page->window, f.pixelW, f.pixelH);
  farm_css_size(f.cssW, f.cssH);
  page->cssW = f.cssW;
  page->cssH = f.cssH;
}

EM_BOOL onResize(int, const EmscriptenUiEvent*, void*) {
  if (page) fitWindow();
  return EM_FALSE;
}

void frame() {
  double start = emscripten_get_now();
  eng::App& app = page->game->app();
  auto& ptr = app.pointer();
  eng::Renderer& r = *page->renderer;
  ptr.beginFrame();
  SDL_Event e;
  while (SDL_PollEvent(&e)) host::feedPointer(e, page->window, r, ptr);
  double now = emscripten_get_now();
  double dt = (now - page->last) / 1000.0;
  page->last = now;
  if (page->script && page->script->running()) {
    page->script->tick(10);
  } else {
    app.frame(std::min(dt, 0.25));
  }
  if (page->script && page->script->finished() && !page->scriptReported) {
    page->scriptReported = true;
    if (auto* side = page->game->side()) side->ads().setWaitForClose(true);
    farm_script_finished(page->script->failure().c_str());
  }
  if (auto* side = page->game->side()) {
    // The phone puts a saved picture in its gallery; the page hands it to the browser's downloads.
    const auto& saved = side->share().scannedFiles();
    for (; page->galleryOffered < saved.size(); ++page->galleryOffered)
      farm_offer_download(saved[page->galleryOffered].c_str());
  }
  // Only what changed is drawn and shown; a frame where nothing changed draws nothing.
  r.renderChanges(app.world());
  r.present();
  page->lastFrameCpuMs = emscripten_get_now() - start;
}

int fail(const std::string& message) {
  std::cerr << "farm: " << message << std::endl;
  return 2;
}

}  // namespace

extern "C" {

// Runs an automation script (the headless host's language) in the page; the page's glue
// hears of its end through Module.farmScriptFinished.
EMSCRIPTEN_KEEPALIVE int farm_run_script(const char* text) {
  if (!page) return 0;
  auto script = host::parseScript(text ? text : "");
  if (!script) {
    std::cerr << "script: " << script.error().message << std::endl;
    return 0;
  }
  page->scriptReported = false;
  // A script plays as on the headless host: a finished video closes by itself.
  if (auto* side = page->game->side()) side->ads().setWaitForClose(false);
  page->script->start(std::move(*script));
  return 1;
}

// A node of the game by its automation path, as JSON: its rectangle in CSS pixels of the page
// (from the canvas's top left), whether it is active, and its text; "null" when not found.
EMSCRIPTEN_KEEPALIVE const char* farm_node_json(const char* path) {
  static std::string out;
  out = "null";
  if (!page || !path) return out.c_str();
  auto n = page->runner->resolve(path);
  if (!n) return out.c_str();
  eng::Renderer& r = *page->renderer;
  // The renderer maps output pixels to canvas units linearly: invert it from two points.
  eng::Vec2 o = r.toCanvas({0, 0}), one = r.toCanvas({1, 1});
  float sx = one.x - o.x, sy = one.y - o.y;
  eng::Vec2 out_px = r.outputSize();
  float cssX = page->cssW / std::max(1.f, out_px.x), cssY = page->cssH / std::max(1.f, out_px.y);
  eng::Rect w = (*n)->worldRect();
  auto px = [&](eng::Vec2 c) { return eng::Vec2{(c.x - o.x) / sx * cssX, (c.y - o.y) / sy * cssY}; };
  eng::Vec2 a = px({w.x, w.y + w.h}), b = px({w.x + w.w, w.y});
  eng::Json j{{"rect", {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)}},
              {"active", (*n)->activeInHierarchy()}};
  if (auto* t = (*n)->getComponent<eng::Text>()) j["text"] = t->text();
  out = eng::dumpJson(j);
  return out.c_str();
}

// What the automation's dump command writes (player, prefs, requests, android), as JSON text.
EMSCRIPTEN_KEEPALIVE const char* farm_dump(const char* what) {
  static std::string out;
  out = "null";
  if (!page || !what) return out.c_str();
  const host::RunnerHooks& h = page->hooks;
  std::string w = what;
  std::function<eng::Json()> f = w == "player"    ? h.dumpPlayer
                                 : w == "prefs"   ? h.dumpPrefs
                                 : w == "android" ? h.dumpAndroid
                                 : w == "requests" ? h.dumpRequests
                                                   : nullptr;
  if (f) out = eng::dumpJson(f());
  return out.c_str();
}

// The main thread's time in the last frame, in milliseconds (input, game, drawing).
EMSCRIPTEN_KEEPALIVE double farm_frame_cpu_ms() { return page ? page->lastFrameCpuMs : 0; }

}  // extern "C"

int main() {
  farm_web_library_deps();
  page = new Page;
  host::Options& opt = page->opt;
  opt.server = query("server");
  if (opt.server.empty()) opt.server = taken(farm_origin()) + "/api/";
  // The attribution server listens on a port of its own, which a page may not call from its
  // origin: a site puts it under /admin/ of the page's origin, or the address names it.
  opt.admin = query("admin");
  if (opt.admin.empty()) opt.admin = taken(farm_origin()) + "/admin/";
  opt.data = "/persist";
  opt.platform = query("platform").empty() ? "android" : query("platform");
  opt.headless = false;
  if (std::string seed = query("seed"); !seed.empty()) opt.seed = std::atoi(seed.c_str());
  const std::filesystem::path assets = "/data";

  auto settings = farm::loadSettings("/data/settings/dev.json");
  if (!settings) return fail(settings.error().message);
  page->settings = *settings;

  SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(std::string("SDL: ") + SDL_GetError());
  auto fonts = eng::FontLibrary::open();
  if (!fonts) return fail(fonts.error().message);
  page->fonts = std::move(*fonts);
  page->sprites = std::make_unique<eng::SpriteStore>(assets / "art", std::filesystem::path());
  page->measurer = std::make_unique<eng::FontMeasurer>(*page->fonts);
  page->game = std::make_unique<host::Game>(opt, assets, page->settings, *page->measurer, *page->sprites);
  eng::App& app = page->game->app();

  Fit f = fit();
  page->window = SDL_CreateWindow("开心农场", 0, 0, f.pixelW, f.pixelH, 0);
  if (!page->window) return fail(std::string("window: ") + SDL_GetError());
  fitWindow();
  auto renderer = eng::Renderer::forWindow(page->window, *page->sprites, *page->fonts);
  if (!renderer) return fail(renderer.error().message);
  page->renderer = std::move(*renderer);
  page->renderer->setTextureBank(&app.textures());
  emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, onResize);

  page->hooks = host::runnerHooks(opt, page->game->side());
  page->runner = std::make_unique<host::Runner>(
      app,
      [](const std::string& path) {
        page->renderer->render(page->game->app().world());
        return page->renderer->saveScreenshot(path);
      },
      "/shots", page->hooks);
  page->script = std::make_unique<host::WebRunner>(app, *page->runner, opt.server);

  eng::Status loaded = app.world().loadSceneNow(opt.scene);
  if (!loaded) return fail(loaded.error().message);
  page->last = emscripten_get_now();
  farm_ready();
  // The browser calls frame() at each animation frame; main() never returns.
  emscripten_set_main_loop(frame, 0, 1);
  return 0;
}
