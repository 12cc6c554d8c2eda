/*
 * Builds a windowless game for the benchmarks, plays its main scene and takes it all down again.
 * Setup failures are kept in error_ instead of being thrown, and PlayMain refuses to run while one
 * is set. Teardown follows the dependencies: scene components go first, then the installed
 * context, the renderer, the context object and the app, and the data folder last.
 */
#include "bench/support/bench_game.h"

#include <SDL.h>
#include <unistd.h>

#include "client/app/register_client.h"
#include "client/ui/ui_center.h"
#include "common/settings/settings.h"
#include "engine/ui/ui.h"

namespace farmbench {

BenchGame::BenchGame(const std::string& name, bool render) {
  std::filesystem::path assets = std::filesystem::path(FARM_SOURCE_DIR) / "data";
  root_ = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
  if (render) {
    SDL_Init(0);
    auto fonts = eng::FontLibrary::open();
    if (!fonts) {
      error_ = fonts.error().message;
      // Leaves app_ and context_ null, which is why the destructor tests app_ before clearing the
      // world.
      return;
    }
    fonts_ = std::move(*fonts);
    sprites_ = std::make_unique<eng::SpriteStore>(assets / "art");
    measurer_ = std::make_unique<eng::FontMeasurer>(*fonts_);
  }
  eng::AppOptions o;
  o.assets = assets;
  o.dataRoot = root_;
  o.headless = true;
  app_ = std::make_unique<eng::App>(o);
  auto settings = farm::loadSettings((assets / "settings" / "dev.json").string());
  if (!settings) error_ = settings.error().message;
  // When the settings fail to load, default ones stand in so that the context still exists.
  context_ = std::make_unique<farm::Context>(*app_, settings ? *settings : farm::Settings{});
  farm::Context::install(context_.get());
  farm::registerClientComponents(app_->registry());
  if (render) {
    app_->ui().setTextMeasurer(measurer_.get());
    app_->ui().setSpriteInfo(sprites_.get());
    auto renderer = eng::Renderer::offscreen(1080, 1920, *sprites_, *fonts_);
    if (renderer) renderer_ = std::move(*renderer);
    else error_ = renderer.error().message;
  }
}

BenchGame::~BenchGame() {
  if (app_) app_->world().clear();  // components still reach the context while they go
  farm::Context::install(nullptr);
  renderer_.reset();
  context_.reset();
  app_.reset();
  // The error_code form reports a failed removal without throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

bool BenchGame::PlayMain() {
  if (!error_.empty()) return false;
  if (!app_->world().loadSceneNow("Main")) return false;
  app_->frame(1.0 / 60);
  farm::UICenter::HideAll();
  return true;
}

}  // namespace farmbench
