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
  // Scenes name the same pictures many times over: each is looked for on disk once.
  app_.scenes().setAssetCheck([&sprites, assets, seen = std::map<std::string, bool, std::less<>>()](
                                  std::string_view kind, std::string_view name) mutable {
    if (kind != "sprite" && kind != "clip") return true;
    std::string key = std::string(kind) + ":" + std::string(name);
    if (auto it = seen.find(key); it != seen.end()) return it->second;
    bool there = kind == "sprite" ? sprites.exists(name)
                                  : std::filesystem::exists(assets / "audio" / (std::string(name) + ".wav"));
    seen.emplace(std::move(key), there);
    return there;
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
