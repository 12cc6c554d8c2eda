/*
 * Builds one game's services, publishes them to the world so that components can find them by
 * type, and steps them in a fixed order each frame. Shutdown stops network and background work
 * first, then clears the world while the services still exist.
 */
#include "engine/app/app.h"

#include "engine/anim/anim.h"
#include "engine/ui/layout.h"
#include "engine/ui/ui.h"

namespace eng {

App::App(AppOptions options)
    : options_(std::move(options)),
      skeletons_(options_.assets / "anim"),
      dirs_(options_.dataRoot.string()),
      scenes_(registry_, options_.assets),
      world_(std::make_unique<World>()) {
  prefs_ = std::make_unique<Prefs>(dirs_.dataDir());
  AudioOptions audio;
  audio.clipFolder = (options_.assets / "audio").string();
  audio.silent = options_.headless;
  audio_ = std::make_unique<Audio>(audio);
  urls_.setHeadless(options_.headless);
  random_ = Random::fresh();
  registerUiComponents(registry_);
  registerAnimComponents(registry_);
  world_->provide<Clock>(&clock_);
  world_->provide<Scheduler>(&scheduler_);
  world_->provide<Tweens>(&tweens_);
  world_->provide<SkeletonLibrary>(&skeletons_);
  world_->provide<UiContext>(&ui_);
  world_->provide<App>(this);
  pointer_ = std::make_unique<PointerDispatcher>(*world_);
  world_->provide<PointerDispatcher>(pointer_.get());
  // Capturing this is sound because App cannot be copied or assigned, so its address holds for the
  // world's lifetime.
  world_->setSceneLoader([this](World& w, const std::string& name) { return scenes_.loadScene(w, name); });
}

App::~App() {
  http_.cancelAll();
  jobs_.shutdown();
  // Components may still talk to the services while they are destroyed.
  world_->clear();
  // The dispatcher was built on the world, so it goes first.
  pointer_.reset();
  world_.reset();
}

void App::frame(double realDelta) {
  clock_.advance(realDelta);
  float gameDt = clock_.gameDelta();
  http_.poll();
  mainQueue_.drain();
  // A hand-off must not register another one from inside this loop, since growing the vector would
  // invalidate the iteration.
  for (auto& h : handoffs_) h();
  world_->runStarts();
  world_->runUpdates(gameDt);
  scheduler_.runTimers();
  tweens_.update();
  for (auto& t : tickers_) t(clock_.realDelta(), gameDt);
  world_->runLateUpdates(gameDt);
  // Layout follows the late updates so that it works on the positions they leave behind.
  layout_.run(*world_);
  scheduler_.runEndOfFrame();
  world_->flushDestroyed();
  world_->applyPendingScene();
  prefs_->flushIfDirty();
  audio_->update(clock_.realDelta());
}

void App::quit() {
  world_->applicationQuit();
  prefs_->flush();
}

}  // namespace eng
