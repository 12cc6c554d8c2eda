#pragma once
// The game of one run, shared by the desktop, headless and browser hosts.
#include <filesystem>
#include <memory>

#include "android/side/ad_overlay_scene.h"
#include "android/side/stand_in.h"
#include "client/core/context.h"
#include "common/settings/settings.h"
#include "engine/app/app.h"
#include "engine/render/renderer.h"
#include "hosts/automation/runner.h"
#include "hosts/farm/options.h"

namespace host {

// The game of one run: the engine app, the Android side when asked for, the context that
// connects them. The scene goes before the context its components reach, on every way out.
class Game {
 public:
  Game(const Options& opt, const std::filesystem::path& assets, const farm::Settings& settings,
       eng::FontMeasurer& measurer, eng::SpriteStore& sprites);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  eng::App& app() { return app_; }
  android::StandIn* side() { return side_.get(); }
  static constexpr float kWheelStepUnits = 60;

 private:
  static eng::AppOptions appOptions(const Options& opt, const std::filesystem::path& assets) {
    eng::AppOptions ao;
    ao.assets = assets;
    ao.dataRoot = opt.data;
    ao.headless = opt.headless;
    return ao;
  }

  eng::App app_;
  // Declared before the Android side, whose ad SDK holds it, so it goes after it.
  std::unique_ptr<android::SceneAdOverlay> adOverlay_;
  std::unique_ptr<android::StandIn> side_;  // outlives the context that points at it
  farm::Context context_;
};

// What the game and the Android side add to the automation language.
RunnerHooks runnerHooks(const Options& opt, android::StandIn* side);

}  // namespace host
