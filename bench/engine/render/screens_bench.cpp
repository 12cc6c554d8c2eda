// Every screen the player sees, rendered in software at 1080 × 1920, on the real client against
// the stand-in server in this process: the launch screen and its forced-update panel, the login
// screen, the main scene after a guest login, and every panel the main scene registers, each
// shown over the farm.
//   Warm: the frame drawn again with everything decoded.
//   Cold: the first frame of a process: font library, sprite store and renderer made inside the
//         timer, and the art the scene asks to have ready prepared there too.
//   Open: a panel's first frame on a renderer that has drawn the farm (its art prepared as the
//         scene loaded, as in the game).
// `worst_ms`: the dearest frame (warm), first frame (cold), or frame of the opening's first
// second (open); `again_ms` (open): the first frame of the same opening a second time, when
// nothing is left to prepare. Also a message panel over another panel (warm), and one full-screen
// translucent shade alone. BENCH_SHOTS=DIR keeps each screen's warm frame.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "client/app/register_client.h"
#include "client/core/context.h"
#include "client/ui/ui_center.h"
#include "engine/app/app.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"
#include "hosts/automation/runner.h"
#include "server/host/host.h"

namespace {

const std::filesystem::path kAssets = std::filesystem::path(FARM_SOURCE_DIR) / "data";
constexpr double kFrame = 1.0 / 60;
using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// What a renderer draws with: made afresh for a cold frame (a sprite store hands each picture
// to one renderer).
struct Kit {
  std::unique_ptr<eng::FontLibrary> fonts;
  std::unique_ptr<eng::SpriteStore> sprites;
  std::unique_ptr<eng::FontMeasurer> measurer;
  std::unique_ptr<eng::Renderer> renderer;
  explicit Kit(eng::App& app) {
    fonts = std::move(*eng::FontLibrary::open());
    sprites = std::make_unique<eng::SpriteStore>(kAssets / "art");
    measurer = std::make_unique<eng::FontMeasurer>(*fonts);
    app.ui().setTextMeasurer(measurer.get());
    app.ui().setSpriteInfo(sprites.get());
    renderer = std::move(*eng::Renderer::offscreen(1080, 1920, *sprites, *fonts));
  }
};

enum class Stage { Launch, Login, Main };

// The game at one of its stages. Kept between benchmarks of the same stage: a login costs a
// server round and seconds of simulated time.
struct Screens {
  std::unique_ptr<farm::server::ServerHost> server;
  std::unique_ptr<Kit> kit;  // the UI measures with it; replaced per cold frame
  std::unique_ptr<eng::App> app;
  std::unique_ptr<farm::Context> context;
  std::filesystem::path data;
  Stage stage;
  bool ready = false;

  explicit Screens(Stage s) : stage(s) {
    SDL_Init(0);
    auto settings = farm::loadSettings((kAssets / "settings" / "dev.json").string());
    farm::server::HostOptions o;
    o.port = o.admin_port = 0;
    o.settings = *settings;
    o.rules = *farm::server::loadRules("");
    server = std::move(*farm::server::ServerHost::start(o));
    data = std::filesystem::temp_directory_path() / ("bench-screens-" + std::to_string(::getpid()));
    eng::AppOptions ao;
    ao.assets = kAssets;
    ao.dataRoot = data;
    ao.headless = true;
    app = std::make_unique<eng::App>(ao);
    kit = std::make_unique<Kit>(*app);
    context = std::make_unique<farm::Context>(*app, *settings);
    context->serverUrl = "http://127.0.0.1:" + std::to_string(server->port()) + "/api/";
    context->adminUrl = "http://127.0.0.1:" + std::to_string(server->adminPort()) + "/";
    farm::Context::install(context.get());
    farm::registerClientComponents(app->registry());
    if (!app->world().loadSceneNow("Launch")) return;
    // The launch screen as it first shows: one frame, its request to the server not yet answered.
    if (s == Stage::Launch) {
      app->frame(kFrame);
      ready = true;
      return;
    }
    ready = play(s == Stage::Login ? "wait_until active LoginPanel/login 15\n"
                                   : "wait_until active LoginPanel/login 15\ntap LoginPanel/login/toggle\n"
                                     "tap LoginPanel/login/btn_login\nwait_until panel LoginPanel closed 15\nwait 1\n");
  }
  ~Screens() {
    app->world().clear();
    farm::Context::install(nullptr);
    context.reset();
    app.reset();
    kit.reset();
    std::filesystem::remove_all(data);
  }
  bool play(const std::string& script) {
    host::Runner runner(*app, [](const std::string&) { return eng::Status{}; }, data);
    auto parsed = host::parseScript(script);
    return parsed && runner.run(*parsed) == 0;
  }
  void run(double seconds) {
    for (double t = 0; t < seconds; t += kFrame) app->frame(kFrame);
  }
};

std::unique_ptr<Screens> current;
Screens* at(Stage s) {
  if (!current || current->stage != s) {
    current.reset();
    current = std::make_unique<Screens>(s);
  }
  return current->ready ? current.get() : nullptr;
}

// A screen: its stage, and what puts it up (a panel shown and its opening played) and takes it
// down again.
struct Screen {
  std::string name;
  Stage stage;
  std::function<void(Screens&)> show = [](Screens&) {};
  std::function<void(Screens&)> hide = [](Screens&) {};
};

Screen panelScreen(const std::string& panel) {
  return {panel, Stage::Main,
          [panel](Screens& s) {
            farm::UICenter::ShowPanel(panel, {});
            s.run(1);
          },
          [](Screens& s) {
            farm::UICenter::HideAll();
            s.run(1);
          }};
}

void warm(benchmark::State& state, const Screen& screen) {
  Screens* s = at(screen.stage);
  if (!s) return state.SkipWithError("the game did not reach the screen");
  screen.show(*s);
  s->kit = std::make_unique<Kit>(*s->app);
  eng::Renderer& r = *s->kit->renderer;
  for (int i = 0; i < 3; ++i) r.render(s->app->world());
  double worst = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    r.render(s->app->world());
    worst = std::max(worst, msSince(t0));
  }
  state.counters["worst_ms"] = worst;
  if (const char* dir = std::getenv("BENCH_SHOTS")) (void)r.saveScreenshot(std::string(dir) + "/" + screen.name + ".png");
  screen.hide(*s);
}

// Each iteration: a fresh font library, sprite store and renderer, the frame that lays the
// screen out with them, and the first render.
void cold(benchmark::State& state, const Screen& screen) {
  Screens* s = at(screen.stage);
  if (!s) return state.SkipWithError("the game did not reach the screen");
  screen.show(*s);
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s->kit.reset();
    state.ResumeTiming();
    auto t0 = Clock::now();
    s->kit = std::make_unique<Kit>(*s->app);
    s->app->frame(0);
    s->kit->renderer->render(s->app->world());
    worst = std::max(worst, msSince(t0));
  }
  state.counters["worst_ms"] = worst;
  screen.hide(*s);
}

// Each iteration: a fresh renderer draws the farm a few frames, then the panel opens; timed
// is the panel's first frame.
void open(benchmark::State& state, const Screen& screen) {
  Screens* s = at(screen.stage);
  if (!s) return state.SkipWithError("the game did not reach the screen");
  double worst = 0, again = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s->kit = std::make_unique<Kit>(*s->app);
    eng::Renderer& r = *s->kit->renderer;
    for (int i = 0; i < 3; ++i) {
      s->app->frame(kFrame);
      r.render(s->app->world());
    }
    s->kit->sprites->waitPrepared();  // the seconds between the scene's start and a panel
    farm::UICenter::ShowPanel(screen.name, {});
    s->app->frame(kFrame);
    state.ResumeTiming();
    auto t0 = Clock::now();
    r.render(s->app->world());
    worst = std::max(worst, msSince(t0));
    state.PauseTiming();
    // Paced as the window paces them: what is prepared in the background has the rest of each
    // 1/60 s.
    for (int i = 1; i < 60; ++i) {
      std::this_thread::sleep_until(t0 + std::chrono::microseconds(16667));
      s->app->frame(kFrame);
      t0 = Clock::now();
      r.render(s->app->world());
      worst = std::max(worst, msSince(t0));
    }
    screen.hide(*s);
    // The same opening again on this renderer: the first frame with nothing left to prepare.
    farm::UICenter::ShowPanel(screen.name, {});
    s->app->frame(kFrame);
    t0 = Clock::now();
    r.render(s->app->world());
    again += msSince(t0) / double(state.max_iterations);
    screen.hide(*s);
    state.ResumeTiming();
  }
  state.counters["worst_ms"] = worst;
  state.counters["again_ms"] = again;
}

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

// The main scene's registered panels, read from the scene itself so that a new panel is measured
// without a change here. The login panel is the login screen.
std::vector<std::string> mainPanels() {
  std::vector<std::string> names;
  if (at(Stage::Main))
    if (farm::UICenter* ui = farm::UICenter::Instance())
      for (auto& [name, panel] : ui->Panels())
        if (name != "LoginPanel") names.push_back(name);
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  auto ms = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); };
  // Launch-stage screens first, then the login, then the main scene: each stage is reached once.
  std::vector<Screen> screens;
  screens.push_back({"Launch", Stage::Launch});
  screens.push_back({"UpdatePanel", Stage::Launch,
                     [](Screens& s) {
                       if (eng::Node* n = s.app->world().findByName("Canvas"))
                         if (eng::Node* p = n->find("UpdatePanel")) p->setActive(true);
                     },
                     [](Screens& s) {
                       if (eng::Node* n = s.app->world().findByName("Canvas"))
                         if (eng::Node* p = n->find("UpdatePanel")) p->setActive(false);
                     }});
  screens.push_back({"Login", Stage::Login});
  screens.push_back({"Main", Stage::Main});
  for (const std::string& p : mainPanels()) screens.push_back(panelScreen(p));
  current.reset();
  // The figures the README has quoted since the first screens keep their names.
  auto warmName = [](const Screen& s) {
    return s.name == "Login" ? std::string("BM_LoginScreenWarm")
           : s.name == "Main" ? std::string("BM_MainSceneWarm")
                              : "BM_Warm/" + s.name;
  };
  auto coldName = [](const Screen& s) {
    return s.name == "Login" ? std::string("BM_LoginScreenCold")
           : s.name == "Main" ? std::string("BM_MainSceneCold")
                              : "BM_Cold/" + s.name;
  };
  for (const Screen& s : screens) {
    ms(benchmark::RegisterBenchmark(warmName(s).c_str(), warm, s)->MinTime(0.2));
    ms(benchmark::RegisterBenchmark(coldName(s).c_str(), cold, s)->Iterations(5));
    if (s.stage == Stage::Main && s.name != "Main")
      ms(benchmark::RegisterBenchmark(("BM_Open/" + s.name).c_str(), open, s)->Iterations(3));
  }
  // Panels stacked: a message over the sign-in, two shades over the farm.
  Screen stacked = panelScreen("SignPanel");
  stacked.name = "MessagePanelOverSignPanel";
  stacked.show = [](Screens& s) {
    farm::UICenter::ShowPanel("SignPanel", {});
    s.run(1);
    farm::UICenter::ShowPanel("MessagePanel", {});
    s.run(1);
  };
  ms(benchmark::RegisterBenchmark(warmName(stacked).c_str(), warm, stacked)->MinTime(0.2));
  benchmark::RegisterBenchmark("BM_FullScreenShade", BM_FullScreenShade)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  current.reset();
  benchmark::Shutdown();
  return 0;
}
