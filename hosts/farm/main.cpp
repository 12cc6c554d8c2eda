// The client program: a desktop window, or a headless run driven by a script.
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include "common/settings/settings.h"
#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/render/renderer.h"
#include "hosts/automation/runner.h"
#include "hosts/farm/game.h"
#include "hosts/farm/options.h"
#include "hosts/farm/sdl_pointer.h"
#include "hosts/monkey/monkey.h"

namespace {

using host::Game;
using host::runnerHooks;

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

// Any size opens the font's one face; the texts then only set theirs.
constexpr int kFaceSize = 32;

int fail(const std::string& message) {
  std::cerr << "farm: " << message << std::endl;
  return 2;
}

// SDL for the program's whole run; quits on every way out, after what was made with it.
struct SdlSession {
  bool ok = false;
  explicit SdlSession(bool headless) {
    if (headless) SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    ok = SDL_Init(headless ? 0 : SDL_INIT_VIDEO) == 0;
  }
  ~SdlSession() { SDL_Quit(); }
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
};

struct WindowHandle {
  SDL_Window* window = nullptr;
  ~WindowHandle() {
    if (window) SDL_DestroyWindow(window);
  }
};

// The automation script of a headless run: the file, standard input, or a short default.
eng::Result<host::Script> loadScript(const host::Options& opt) {
  std::string text;
  if (opt.script == "-") {
    text = readAll(std::cin);
  } else if (!opt.script.empty()) {
    std::ifstream in(opt.script);
    if (!in) return eng::Error{"cannot read script " + opt.script};
    text = readAll(in);
  } else {
    text = "wait 2\nscreenshot launch.png\n";
  }
  auto script = host::parseScript(text);
  if (!script) return eng::Error{(opt.script.empty() ? "script" : opt.script) + ": " + script.error().message};
  return script;
}

int runHeadless(Game& game, const host::Options& opt, eng::SpriteStore& sprites, eng::FontLibrary& fonts) {
  auto renderer = eng::Renderer::offscreen(1080, 1920, sprites, fonts);
  if (!renderer) return fail(renderer.error().message);
  (*renderer)->setTextureBank(&game.app().textures());
  auto script = loadScript(opt);
  if (!script) return fail(script.error().message);
  eng::App& app = game.app();
  host::RunnerHooks hooks = runnerHooks(opt, game.side());
  host::Runner runner(
      app,
      [&](const std::string& path) {
        (*renderer)->render(app.world());
        return (*renderer)->saveScreenshot(path);
      },
      opt.shots, hooks);
  if (opt.monkey) {
    host::MonkeyOptions mo{opt.monkey, opt.seed.value_or(0), opt.faultRate, opt.lostAnswers, opt.server};
    return host::printMonkeyReport(mo, host::runMonkey(app, runner, mo, hooks.ads));
  }
  return runner.run(*script);
}

// --startup-report: a line at the first frame shown, one at the first frame of the main scene,
// and one when the login panel, once shown, has closed (the game is playable), then the window
// closes. The measuring script stamps them.
struct StartupReport {
  bool first = true, mainShown = false, loginShown = false;
  eng::Node* login = nullptr;  // found once: a search of the whole tree each frame would weigh
  eng::LifeWatch loginAlive;
  void frame(eng::App& app, bool& running) {
    if (first) std::printf("startup first-frame\n");
    first = false;
    if (!mainShown && app.world().currentScene() == "Main") {
      mainShown = true;
      std::printf("startup main-scene\n");
    }
    if (!loginAlive.alive()) login = nullptr;
    if (!login && (login = app.world().findByName("LoginPanel"))) loginAlive = login->watch();
    if (login && login->activeInHierarchy()) {
      loginShown = true;
    } else if (loginShown) {
      std::printf("startup playable\n");
      running = false;
    }
    std::fflush(stdout);
  }
};

// --frame-report: once a second, the frames run and drawn and the longest time from an input
// event's arrival to the end of the frame that showed its answer.
struct FrameReport {
  using Time = std::chrono::steady_clock::time_point;
  int run = 0, drawn = 0;
  double worstInputMs = 0;
  Time since = std::chrono::steady_clock::now();
  static constexpr Time kNone = Time::max();
  Time waiting = kNone;  // the oldest input not yet answered by a frame
  void input(Time at) { waiting = std::min(waiting, at); }
  void frame(bool drew, Time at) {
    ++run;
    drawn += drew;
    if (waiting != kNone)
      worstInputMs = std::max(worstInputMs, std::chrono::duration<double, std::milli>(at - waiting).count());
    waiting = kNone;
    if (at - since < std::chrono::seconds(1)) return;
    std::printf("frames run %d drawn %d input-to-frame-ms %.1f\n", run, drawn, worstInputMs);
    std::fflush(stdout);
    run = drawn = 0;
    worstInputMs = 0;
    since = at;
  }
};

// `ready` hands over the game, made meanwhile on another thread, once the window and its
// renderer are up: the audio device and the renderer each take tens of milliseconds to open.
int runWindow(const std::function<Game*()>& ready, const host::Options& opt, eng::SpriteStore& sprites,
              eng::FontLibrary& fonts) {
  float scale = opt.scale;
  if (scale <= 0) {
    SDL_Rect usable{0, 0, 1080, 1920};
    SDL_GetDisplayUsableBounds(0, &usable);
    scale = std::min(1.f, std::min(usable.w / 1080.f, (usable.h - 40) / 1920.f));
  }
  WindowHandle handle;
  handle.window = SDL_CreateWindow("开心农场", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(1080 * scale),
                                   int(1920 * scale), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Window* window = handle.window;
  if (!window) return fail(std::string("window: ") + SDL_GetError());
  auto renderer = eng::Renderer::forWindow(window, sprites, fonts);
  Game* made = ready();
  if (!renderer) return fail(renderer.error().message);
  if (!made) return 1;  // the reason was printed
  Game& game = *made;
  (*renderer)->setTextureBank(&game.app().textures());
  eng::App& app = game.app();
  using Clock = std::chrono::steady_clock;
  const auto kFrame = std::chrono::microseconds(16667);
  // A network answer or a timer brings its frame forward, never closer than this to the last.
  const auto kMinGap = std::chrono::milliseconds(4);
  auto last = Clock::now(), next = last;  // the first frame at once
  bool running = true;
  StartupReport report;
  FrameReport frames;
  auto& ptr = app.pointer();
  // The transfers' thread posts this when answers arrive; the wait below ends on it.
  const Uint32 answered = SDL_RegisterEvents(1);
  if (answered != Uint32(-1))
    app.http().setArrivalSignal([answered] {
      SDL_Event e{};
      e.type = answered;
      SDL_PushEvent(&e);
    });
  auto take = [&](const SDL_Event& e) {
    if (e.type == answered) {
      // Taken by a frame already when the signal waited behind other work.
      if (app.http().answersWaiting()) next = std::min(next, last + kMinGap);
      return;
    }
    if (e.type == SDL_QUIT) running = false;
    // The window system may have dropped what was shown.
    if (e.type == SDL_WINDOWEVENT &&
        (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_RESTORED))
      (*renderer)->exposed();
    if (host::feedPointer(e, window, **renderer, ptr)) frames.input(Clock::now());
  };
  while (running) {
    ptr.beginFrame();
    // Input is taken as it comes, drawing waits for the frame's tick (or a network answer):
    // between frames the program sleeps in the event wait instead of presenting.
    SDL_Event e;
    for (;;) {
      // Rounded up: a frame brought forward to a timer must not come before it is due.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
      if (left <= 0) {
        while (SDL_PollEvent(&e)) take(e);
        break;
      }
      if (SDL_WaitEventTimeout(&e, int(left))) take(e);
    }
    auto now = Clock::now();
    // 60 a second; after a stall, the next tick is a frame from now rather than a burst.
    next = std::max(next + kFrame, now);
    double dt = std::chrono::duration<double>(now - last).count();
    last = now;
    app.frame(std::min(dt, 0.25));
    // A timer falling due before the next tick brings that frame forward to it (the loading
    // count's steps, a countdown).
    if (auto due = app.scheduler().secondsToNextTimer()) {
      auto at = now + std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(*due));
      next = std::min(next, std::max(at, now + kMinGap));
    }
    bool drew = (*renderer)->renderChanges(app.world());
    (*renderer)->present();
    if (opt.frameReport) frames.frame(drew, Clock::now());
    if (opt.startupReport) report.frame(app, running);
  }
  app.http().setArrivalSignal({});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto parsed = host::parseOptions(argc, argv);
  if (!parsed) {
    if (!parsed.error().message.empty()) std::cerr << "farm: " << parsed.error().message << "\n";
    std::cerr << host::kUsage;
    return parsed.error().message.empty() ? 0 : 2;
  }
  const host::Options opt = *parsed;
  const std::filesystem::path assets = opt.assets.empty() ? findAssets() : std::filesystem::path(opt.assets);

  std::string settingsPath = opt.settings.empty() ? farm::findDevSettings("/proc/self/exe") : opt.settings;
  if (settingsPath.empty()) return fail("no settings file: pass --settings FILE (see docs/settings.md)");
  auto settings = farm::loadSettings(settingsPath);
  if (!settings) return fail(settings.error().message);

  // The game takes no typed text, yet Xlib's input method, which SDL opens with the display,
  // would read the locale's whole compose table first (5,700 lines, a character at a time:
  // about 12 ms of the start-up). A table named in XCOMPOSEFILE is kept. Said before any thread
  // starts, as the environment is not safe to change beside readers.
  if (!opt.headless) ::setenv("XCOMPOSEFILE", "/dev/null", 0);
  // The pictures' facts are looked up, and the font is found (fontconfig reads its
  // configuration) and its face opened, while SDL opens the display; none needs another.
  eng::SpriteStore sprites(assets / "art");
  sprites.lookAhead();
  eng::Result<std::unique_ptr<eng::FontLibrary>> fonts{eng::Error{"no font"}};
  std::thread opening([&fonts] {
    fonts = eng::FontLibrary::open();
    if (fonts) (*fonts)->font(kFaceSize);
  });
  SdlSession sdl(opt.headless);
  opening.join();
  if (!sdl.ok) return fail(std::string("SDL: ") + SDL_GetError());
  if (!fonts) return fail(fonts.error().message);
  eng::FontMeasurer measurer(**fonts);

  std::unique_ptr<Game> game;
  eng::Status loaded;
  auto make = [&] {
    game = std::make_unique<Game>(opt, assets, *settings, measurer, sprites);
    loaded = game->app().world().loadSceneNow(opt.scene);
  };
  if (opt.headless) {
    make();
    if (!loaded) return fail(loaded.error().message);
    return runHeadless(*game, opt, sprites, **fonts);
  }
  // Nothing else runs until the window has joined the maker; the game is used on this thread.
  std::thread maker(make);
  auto ready = [&]() -> Game* {
    if (maker.joinable()) maker.join();
    if (!loaded) {
      fail(loaded.error().message);
      return nullptr;
    }
    return game.get();
  };
  int rc = runWindow(ready, opt, sprites, **fonts);
  if (maker.joinable()) maker.join();  // the window failed before it asked
  return rc;
}
