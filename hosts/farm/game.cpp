#include "hosts/farm/game.h"

#include <map>
#include <string>

#include "client/app/dumps.h"
#include "client/app/register_client.h"
#include "client/bridge/zb_application.h"
#include "client/bridge/zb_utils.h"
#include "hosts/automation/server_control.h"

namespace host {

Game::Game(const Options& opt, const std::filesystem::path& assets, const farm::Settings& settings,
           eng::FontMeasurer& measurer, eng::SpriteStore& sprites)
    : app_(appOptions(opt, assets)), context_(app_, settings) {
  if (opt.seed) app_.random().reseed(*opt.seed);
  app_.ui().setTextMeasurer(&measurer);
  app_.ui().setSpriteInfo(&sprites);
  // Scenes name the same pictures and clips many times over: each is looked for on disk once
  // (the sprite store keeps its own answers).
  app_.scenes().setAssetCheck([&sprites, assets, clips = std::map<std::string, bool, std::less<>>()](
                                  std::string_view kind, std::string_view name) mutable {
    if (kind == "sprite") return sprites.exists(name);
    if (kind != "clip") return true;
    auto it = clips.find(name);
    if (it == clips.end()) {
      bool there = std::filesystem::exists(assets / "audio" / (std::string(name) + ".wav"));
      it = clips.emplace(std::string(name), there).first;
    }
    return it->second;
  });
  if (opt.platform == "android") {
    side_ = std::make_unique<android::StandIn>(opt.data, settings.meta);
    // The simulated ads draw in the scene, headless too, so screenshots show them.
    adOverlay_ = std::make_unique<android::SceneAdOverlay>(app_.world());
    side_->setAdOverlay(adOverlay_.get());
    // A person at the window closes a finished video, as on a phone; a script needs no click.
    side_->ads().setWaitForClose(!opt.headless);
    app_.addTicker([this](double realDt, double) { side_->update(realDt); });
  }
  context_.serverUrl = opt.server;
  context_.adminUrl = opt.admin;
  farm::ZBUtils::Connect(context_, side_.get(), side_ != nullptr);
  farm::Context::install(&context_);
  farm::registerClientComponents(app_.registry());
  // Android-side messages reach the game on the main thread, with the other hand-offs.
  app_.addHandoff([] { farm::DeliverAndroidMessages(); });
  // A notch of the mouse wheel (and a step of the script's wheel) moves a list by 60 design
  // units at the scroll areas' default sensitivity: about a third of a row.
  app_.pointer().setWheelStep(kWheelStepUnits);
}

Game::~Game() {
  app_.quit();
  app_.world().clear();
}

RunnerHooks runnerHooks(const Options& opt, android::StandIn* side) {
  RunnerHooks hooks;
  hooks.serverClock = [server = opt.server](int64_t seconds) -> eng::Status {
    auto moved = serverControl(server, "clock", {{"advance_s", seconds}});
    if (!moved) return eng::Error{"server_clock: " + moved.error().message};
    return {};
  };
  hooks.dumpPlayer = farm::DumpPlayer;
  hooks.dumpPrefs = farm::DumpPrefs;
  hooks.dumpRequests = farm::DumpRequests;
  if (side) {
    hooks.android = [side](const std::string& m) { side->inject(m); };
    hooks.dumpAndroid = [side] {
      eng::Json scanned = eng::Json::array(), opened = eng::Json::array();
      for (const std::string& f : side->share().scannedFiles()) scanned.push_back(f);
      for (const std::string& a : side->share().openedApps()) opened.push_back(a);
      return eng::Json{{"clipboard", side->clipboard().text()}, {"gallery", scanned}, {"opened", opened}};
    };
    hooks.ads = [side](const std::string& outcome) {
      using O = android::RewardedOutcome;
      side->ads().setNextRewardedOutcome(outcome == "complete" ? O::Complete
                                         : outcome == "abandon" ? O::Abandon
                                                                : O::Unavailable);
    };
  }
  return hooks;
}

}  // namespace host
