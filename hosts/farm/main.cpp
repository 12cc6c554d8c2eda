// The client program: a desktop window, or a headless run driven by a script.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "android/side/ad_overlay_scene.h"
#include "android/side/stand_in.h"
#include "client/account/player.h"
#include "client/app/register_client.h"
#include "client/bridge/zb_application.h"
#include "client/core/context.h"
#include "client/net/api.h"
#include "common/settings/settings.h"
#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/http/http_client.h"
#include "engine/render/renderer.h"
#include "hosts/automation/runner.h"
#include "hosts/farm/options.h"
#include "hosts/monkey/monkey.h"

namespace {

std::string readAll(std::istream& in) {
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The repo's data/, found from the executable (build/bin/farm, build/asan/bin/farm) or the cwd.
std::filesystem::path findAssets() {
  std::error_code ec;
  auto dir = std::filesystem::canonical("/proc/self/exe", ec).parent_path();
  for (int up = 0; up < 4 && !dir.empty(); ++up, dir = dir.parent_path())
    if (std::filesystem::exists(dir / "data" / "scenes")) return dir / "data";
  return "data";
}

int fail(const std::string& message) {
  std::cerr << "farm: " << message << std::endl;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed = host::parseOptions(argc, argv);
  if (!parsed) {
    if (!parsed.error().message.empty()) std::cerr << "farm: " << parsed.error().message << "\n";
    std::cerr << host::kUsage;
    return parsed.error().message.empty() ? 0 : 2;
  }
  host::Options opt = *parsed;
  std::filesystem::path assets = opt.assets.empty() ? findAssets() : std::filesystem::path(opt.assets);

  std::string settingsPath = opt.settings.empty() ? farm::findDevSettings("/proc/self/exe") : opt.settings;
  if (settingsPath.empty()) return fail("no settings file: pass --settings FILE (see docs/settings.md)");
  auto settings = farm::loadSettings(settingsPath);
  if (!settings) return fail(settings.error().message);
  std::map<std::string, std::string> meta = settings->meta;

  if (opt.headless) SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(opt.headless ? 0 : SDL_INIT_VIDEO) != 0) return fail(std::string("SDL: ") + SDL_GetError());
  auto fonts = eng::FontLibrary::open();
  if (!fonts) return fail(fonts.error().message);
  eng::SpriteStore sprites(assets / "art");
  eng::FontMeasurer measurer(**fonts);

  int code = 0;
  {
    eng::AppOptions ao;
    ao.assets = assets;
    ao.dataRoot = opt.data;
    ao.headless = opt.headless;
    eng::App app(ao);
    if (opt.seed) app.random().reseed(*opt.seed);
    app.ui().setTextMeasurer(&measurer);
    app.ui().setSpriteInfo(&sprites);
    app.scenes().setAssetCheck([&](std::string_view kind, std::string_view name) {
      if (kind == "sprite") return sprites.exists(name);
      if (kind == "clip") return std::filesystem::exists(assets / "audio" / (std::string(name) + ".wav"));
      return true;
    });

    // The simulated ads draw in the scene, headless too, so screenshots show them. Declared
    // before the Android side, whose ad SDK holds it, so it goes after it.
    std::unique_ptr<android::SceneAdOverlay> adOverlay;
    std::unique_ptr<android::StandIn> side;
    if (opt.platform == "android") {
      side = std::make_unique<android::StandIn>(opt.data, meta);
      adOverlay = std::make_unique<android::SceneAdOverlay>(app.world());
      side->setAdOverlay(adOverlay.get());
      // A person at the window closes a finished video, as on a phone; a script needs no click.
      side->ads().setWaitForClose(!opt.headless);
      app.addTicker([&](double realDt, double) { side->update(realDt); });
    }
    farm::Context context(app, *settings);
    context.serverUrl = opt.server;
    context.adminUrl = opt.admin;
    context.onAndroid = side != nullptr;
    context.androidSide = side.get();
    farm::Context::install(&context);
    // On every way out of this scope the scene goes before the context its components reach.
    struct ClearWorldFirst {
      eng::App& app;
      ~ClearWorldFirst() { app.world().clear(); }
    } clearWorldFirst{app};
    farm::registerClientComponents(app.registry());
    // Android-side messages reach the game on the main thread, with the other hand-offs.
    app.addHandoff([] { farm::DeliverAndroidMessages(); });

    eng::Status loaded = app.world().loadSceneNow(opt.scene);
    if (!loaded) return fail(loaded.error().message);

    if (opt.headless) {
      auto renderer = eng::Renderer::offscreen(1080, 1920, sprites, **fonts);
      if (!renderer) return fail(renderer.error().message);
      std::string text;
      if (opt.script == "-") {
        text = readAll(std::cin);
      } else if (!opt.script.empty()) {
        std::ifstream in(opt.script);
        if (!in) return fail("cannot read script " + opt.script);
        text = readAll(in);
      } else {
        text = "wait 2\nscreenshot launch.png\n";
      }
      auto script = host::parseScript(text);
      if (!script) return fail((opt.script.empty() ? "script" : opt.script) + ": " + script.error().message);
      host::RunnerHooks hooks;
      if (side) {
        hooks.android = [&](const std::string& m) { side->inject(m); };
        hooks.ads = [&](const std::string& outcome) {
          using O = android::RewardedOutcome;
          side->ads().setNextRewardedOutcome(outcome == "complete" ? O::Complete
                                             : outcome == "abandon" ? O::Abandon
                                                                    : O::Unavailable);
        };
      }
      // What the client holds for the player: the balance, the balance held aside, what the top
      // bar shows and the growth rewards the plots have not shown yet. No token.
      hooks.dumpPlayer = [] {
        farm::Player& p = farm::Player::Get();
        farm::API* api = farm::API::Get();
        eng::Json lands = eng::Json::array();
        for (size_t i = 0; i < p.land.lands.size(); ++i) {
          const farm::LandInfoBean& l = p.land.lands[i];
          lands.push_back({{"timestamp", l.timestamp}, {"grow_ts", l.grow_ts}, {"grow_reward", l.grow_reward},
                           {"left_reward", p.GetLeftReward(int(i))}});
        }
        return eng::Json{{"user_id", p.UserID()},
                         {"server_time", api ? api->GetServerTime() : 0},
                         {"balance", {{"chips", p.balance.chips}}},
                         {"balance_cache", {{"chips", p.balacnceCache.chips}}},
                         {"chips_shown", p.Chips()},
                         {"lands", lands}};
      };
      // The local game server's control endpoint sits beside its "/api/".
      hooks.serverClock = [&](int64_t seconds) -> eng::Status {
        std::string base = opt.server;
        if (base.size() < 4 || base.compare(base.size() - 4, 4, "api/") != 0)
          return eng::Error{"server_clock: --server " + base + " does not end in api/"};
        eng::HttpRequest r;
        r.method = eng::HttpMethod::Post;
        r.url = base.substr(0, base.size() - 4) + "control/clock";
        r.setJsonBody("{\"advance_s\": " + std::to_string(seconds) + "}");
        r.timeoutSeconds = 5;
        eng::HttpClient http;
        std::optional<eng::HttpResponse> got;
        http.send(std::move(r), [&](eng::HttpResponse response) { got = std::move(response); });
        while (!got) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          http.poll();
        }
        if (got->status != 200) return eng::Error{"server_clock: the server answered " + std::to_string(got->status)};
        return {};
      };
      host::Runner runner(
          app,
          [&](const std::string& path) {
            (*renderer)->render(app.world());
            return (*renderer)->saveScreenshot(path);
          },
          opt.shots, hooks);
      if (opt.monkey) {
        host::MonkeyOptions mo{opt.monkey, opt.seed.value_or(0), opt.faultRate, opt.server};
        code = host::printMonkeyReport(mo, host::runMonkey(app, runner, mo, hooks.ads));
      } else {
        code = runner.run(*script);
      }
    } else {
      float scale = opt.scale;
      if (scale <= 0) {
        SDL_Rect usable{0, 0, 1080, 1920};
        SDL_GetDisplayUsableBounds(0, &usable);
        scale = std::min(1.f, std::min(usable.w / 1080.f, (usable.h - 40) / 1920.f));
      }
      SDL_Window* window = SDL_CreateWindow("开心农场", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(1080 * scale),
                                            int(1920 * scale), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
      if (!window) return fail(std::string("window: ") + SDL_GetError());
      auto renderer = eng::Renderer::forWindow(window, sprites, **fonts);
      if (!renderer) return fail(renderer.error().message);
      auto last = std::chrono::steady_clock::now();
      bool running = true;
      auto& ptr = app.pointer();
      while (running) {
        auto frameStart = std::chrono::steady_clock::now();
        ptr.beginFrame();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
          auto canvas = [&](int x, int y) {
            // Mouse coordinates are in window points; the renderer works in output pixels.
            int ww, wh;
            SDL_GetWindowSize(window, &ww, &wh);
            eng::Vec2 out = (*renderer)->outputSize();
            return (*renderer)->toCanvas({x * out.x / std::max(1, ww), y * out.y / std::max(1, wh)});
          };
          switch (e.type) {
            case SDL_QUIT: running = false; break;
            case SDL_MOUSEBUTTONDOWN:
              if (e.button.button == SDL_BUTTON_LEFT) ptr.press(canvas(e.button.x, e.button.y));
              break;
            case SDL_MOUSEBUTTONUP:
              if (e.button.button == SDL_BUTTON_LEFT) ptr.release(canvas(e.button.x, e.button.y));
              break;
            case SDL_MOUSEMOTION: ptr.move(canvas(e.motion.x, e.motion.y)); break;
            case SDL_MOUSEWHEEL: ptr.wheel({float(e.wheel.x), float(e.wheel.y)}); break;
            case SDL_WINDOWEVENT:
              if (e.window.event == SDL_WINDOWEVENT_LEAVE) ptr.leave();
              break;
            case SDL_KEYDOWN:
              if (e.key.keysym.sym == SDLK_F2) ptr.keyDown(eng::Key::F2);
              break;
            default: break;
          }
        }
        auto now = std::chrono::steady_clock::now();
        double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        app.frame(std::min(dt, 0.25));
        (*renderer)->render(app.world());
        (*renderer)->present();
        // A frame-rate cap of 60.
        std::this_thread::sleep_until(frameStart + std::chrono::microseconds(16667));
      }
      SDL_DestroyWindow(window);
    }
    app.quit();
  }
  fonts->reset();
  SDL_Quit();
  return code;
}
