#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/files/files.h"
#include "engine/http/http_client.h"
#include "engine/image/texture_bank.h"
#include "engine/jobs/job_runner.h"
#include "engine/jobs/main_queue.h"
#include "engine/prefs/prefs.h"
#include "engine/random/random.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_loader.h"
#include "engine/scene/world.h"
#include "engine/time/scheduler.h"
#include "engine/tween/tween.h"
#include "engine/anim/skeleton.h"
#include "engine/ui/layout.h"
#include "engine/ui/pointer.h"
#include "engine/ui/ui_context.h"
#include "engine/url/url.h"

namespace eng {

struct AppOptions {
  std::filesystem::path assets = "data";  // scenes/, prefabs/, art/, audio/
  std::filesystem::path dataRoot = "out/data";
  bool headless = false;  // silent audio, URLs recorded instead of opened
};

// Everything one running game owns, created by the host; a test makes a fresh one. The frame
// order is fixed:
//   input (fed by the host before frame()) → hand-offs (HTTP completions, worker
//   continuations, registered pollers) → first-frame hooks → updates → timers → tweens →
//   late updates → layout → end-of-frame callbacks → destruction → scene switch.
// Rendering is the host's, after frame().
class App {
 public:
  explicit App(AppOptions options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  void frame(double realDelta);
  void quit();  // application-quit hooks, then flush preferences

  // Extra per-frame passes: hand-offs run before the updates, tickers after the tweens.
  void addHandoff(std::function<void()> poll) { handoffs_.push_back(std::move(poll)); }
  void addTicker(std::function<void(double realDelta, double gameDelta)> tick) { tickers_.push_back(std::move(tick)); }

  const AppOptions& options() const { return options_; }
  World& world() { return *world_; }
  Clock& clock() { return clock_; }
  Scheduler& scheduler() { return scheduler_; }
  Tweens& tweens() { return tweens_; }
  SkeletonLibrary& skeletons() { return skeletons_; }
  PointerDispatcher& pointer() { return *pointer_; }
  UiContext& ui() { return ui_; }
  HttpClient& http() { return http_; }
  MainQueue& mainQueue() { return mainQueue_; }
  JobRunner& jobs() { return jobs_; }
  Audio& audio() { return *audio_; }
  Prefs& prefs() { return *prefs_; }
  DataDirs& dirs() { return dirs_; }
  // Pictures made at run time; the host hands the bank to its renderer.
  TextureBank& textures() { return textures_; }
  Random& random() { return random_; }
  UrlOpener& urls() { return urls_; }
  ComponentRegistry& registry() { return registry_; }
  SceneLoader& scenes() { return scenes_; }

 private:
  AppOptions options_;
  Clock clock_;
  Scheduler scheduler_{clock_};
  Tweens tweens_{clock_};
  SkeletonLibrary skeletons_;
  UiContext ui_;
  MainQueue mainQueue_;
  JobRunner jobs_{mainQueue_};
  HttpClient http_;
  DataDirs dirs_;
  TextureBank textures_;
  std::unique_ptr<Prefs> prefs_;
  std::unique_ptr<Audio> audio_;
  Random random_{0};
  UrlOpener urls_;
  ComponentRegistry registry_;
  SceneLoader scenes_;
  std::unique_ptr<World> world_;
  std::unique_ptr<PointerDispatcher> pointer_;
  LayoutKeeper layout_;
  std::vector<std::function<void()>> handoffs_;
  std::vector<std::function<void(double, double)>> tickers_;
};

}  // namespace eng
