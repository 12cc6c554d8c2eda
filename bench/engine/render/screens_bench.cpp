// Every screen the player sees, rendered in software at 1080 × 1920 per frame: the login
// screen (panel, full-screen shade, title, mascot) and the main scene after a guest login, on
// the real client against the stand-in server in this process. Warm: the frame drawn again
// with everything decoded. Cold: the first frame of a fresh renderer, sprite store and font
// library, as the first frame of a process. Also one full-screen translucent shade alone.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "client/app/register_client.h"
#include "client/core/context.h"
#include "engine/app/app.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"
#include "hosts/automation/runner.h"
#include "server/host/host.h"

namespace {

const std::filesystem::path kAssets = std::filesystem::path(FARM_SOURCE_DIR) / "data";

struct Screens {
  std::unique_ptr<farm::server::ServerHost> server;
  std::unique_ptr<eng::FontLibrary> fonts;
  std::unique_ptr<eng::SpriteStore> sprites;
  std::unique_ptr<eng::FontMeasurer> measurer;
  std::unique_ptr<eng::App> app;
  std::unique_ptr<farm::Context> context;
  std::filesystem::path data;

  Screens() {
    SDL_Init(0);
    auto settings = farm::loadSettings((kAssets / "settings" / "dev.json").string());
    farm::server::HostOptions o;
    o.port = o.admin_port = 0;
    o.settings = *settings;
    o.rules = *farm::server::loadRules("");
    server = std::move(*farm::server::ServerHost::start(o));
    fonts = std::move(*eng::FontLibrary::open());
    sprites = std::make_unique<eng::SpriteStore>(kAssets / "art");
    measurer = std::make_unique<eng::FontMeasurer>(*fonts);
    data = std::filesystem::temp_directory_path() / ("bench-screens-" + std::to_string(::getpid()));
    eng::AppOptions ao;
    ao.assets = kAssets;
    ao.dataRoot = data;
    ao.headless = true;
    app = std::make_unique<eng::App>(ao);
    app->ui().setTextMeasurer(measurer.get());
    app->ui().setSpriteInfo(sprites.get());
    context = std::make_unique<farm::Context>(*app, *settings);
    context->serverUrl = "http://127.0.0.1:" + std::to_string(server->port()) + "/api/";
    context->adminUrl = "http://127.0.0.1:" + std::to_string(server->adminPort()) + "/";
    farm::Context::install(context.get());
    farm::registerClientComponents(app->registry());
    (void)app->world().loadSceneNow("Launch");
  }
  ~Screens() {
    app->world().clear();
    farm::Context::install(nullptr);
    context.reset();
    app.reset();
    std::filesystem::remove_all(data);
  }
  bool play(const std::string& script) {
    host::Runner runner(*app, [](const std::string&) { return eng::Status{}; }, data);
    auto parsed = host::parseScript(script);
    return parsed && runner.run(*parsed) == 0;
  }
};

const char* kToLogin = "wait_until active LoginPanel/login 15\n";
const char* kToMain =
    "wait_until active LoginPanel/login 15\ntap LoginPanel/login/toggle\ntap LoginPanel/login/btn_login\n"
    "wait_until panel LoginPanel closed 15\nwait 1\n";

void warm(benchmark::State& state, const char* script, const char* shot) {
  Screens s;
  if (!s.play(script)) return state.SkipWithError("the script did not reach the screen");
  auto r = eng::Renderer::offscreen(1080, 1920, *s.sprites, *s.fonts);
  (*r)->render(s.app->world());
  (*r)->render(s.app->world());
  for (auto _ : state) (*r)->render(s.app->world());
  // BENCH_SHOTS=DIR keeps the last frame of each screen, to see what was measured.
  if (const char* dir = std::getenv("BENCH_SHOTS"))
    (void)(*r)->saveScreenshot(std::string(dir) + "/" + shot);
}

// Each iteration: a fresh font library, sprite store and renderer, and one frame.
void cold(benchmark::State& state, const char* script) {
  Screens s;
  if (!s.play(script)) return state.SkipWithError("the script did not reach the screen");
  for (auto _ : state) {
    state.PauseTiming();
    auto fonts = std::move(*eng::FontLibrary::open());
    eng::SpriteStore sprites(kAssets / "art");
    eng::FontMeasurer measurer(*fonts);
    s.app->ui().setTextMeasurer(&measurer);
    s.app->ui().setSpriteInfo(&sprites);
    s.app->frame(1.0 / 60);
    state.ResumeTiming();
    auto r = eng::Renderer::offscreen(1080, 1920, sprites, *fonts);
    (*r)->render(s.app->world());
    state.PauseTiming();
    r->reset();
    s.app->ui().setTextMeasurer(s.measurer.get());
    s.app->ui().setSpriteInfo(s.sprites.get());
    state.ResumeTiming();
  }
}

void BM_LoginScreenWarm(benchmark::State& state) { warm(state, kToLogin, "login.png"); }
void BM_LoginScreenCold(benchmark::State& state) { cold(state, kToLogin); }
void BM_MainSceneWarm(benchmark::State& state) { warm(state, kToMain, "main.png"); }
void BM_MainSceneCold(benchmark::State& state) { cold(state, kToMain); }
BENCHMARK(BM_LoginScreenWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainSceneWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginScreenCold)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MainSceneCold)->Unit(benchmark::kMillisecond)->Iterations(5);

// One full-screen black shade at 60 % over an opaque background: the frame with the shade
// less the same frame without it (manual time).
void BM_FullScreenShade(benchmark::State& state) {
  eng::World w;
  eng::UiContext ui;
  w.provide<eng::UiContext>(&ui);
  auto fonts = std::move(*eng::FontLibrary::open());
  eng::SpriteStore sprites(kAssets / "art");
  ui.setSpriteInfo(&sprites);
  eng::Node* canvas = w.createRoot("Canvas");
  canvas->setAnchors({0, 0}, {1, 1});
  canvas->setSizeDelta({0, 0});
  canvas->addComponent<eng::Canvas>();
  eng::Node* layers[2];
  for (int i = 0; i < 2; ++i) {
    layers[i] = canvas->createChild(i ? "shade" : "bg");
    layers[i]->setAnchors({0, 0}, {1, 1});
    layers[i]->setSizeDelta({0, 0});
    auto* img = layers[i]->addComponent<eng::Image>();
    img->setSprite(i ? "white" : "bg_main");
    if (i) img->setColor({0, 0, 0, 0.6f});
  }
  auto r = eng::Renderer::offscreen(1080, 1920, sprites, *fonts);
  for (int i = 0; i < 3; ++i) (*r)->render(w);
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    layers[1]->setActive(false);
    auto t0 = Clock::now();
    (*r)->render(w);
    auto t1 = Clock::now();
    layers[1]->setActive(true);
    (*r)->render(w);
    auto t2 = Clock::now();
    state.SetIterationTime(std::max(0.0, std::chrono::duration<double>((t2 - t1) - (t1 - t0)).count()));
  }
}
BENCHMARK(BM_FullScreenShade)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
