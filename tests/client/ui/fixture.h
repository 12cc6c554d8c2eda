#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "client/core/context.h"
#include "client/ui/ui.h"
#include "engine/app/app.h"
#include "engine/scene/world.h"

namespace farm::testing {

// A headless app over the repo's data folder (prefabs, clips), with a fresh game context, the
// UI components registered and a temporary data folder.
class UiTest : public ::testing::Test {
 protected:
  UiTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ui-test-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    eng::AppOptions o;
    o.assets = std::filesystem::path(FARM_SOURCE_DIR) / "data";
    o.dataRoot = root_;
    o.headless = true;
    app_ = std::make_unique<eng::App>(o);
    registerUiComponents(app_->registry());
    context_ = std::make_unique<Context>(*app_, Settings{});
    Context::install(context_.get());
  }
  ~UiTest() override {
    app_->world().clear();
    context_.reset();
    app_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  eng::App& app() { return *app_; }
  eng::World& world() { return app_->world(); }
  // Frames of 1/60 s covering `seconds`.
  void run(double seconds) {
    for (long i = std::lround(seconds * 60); i > 0; --i) app_->frame(1.0 / 60);
  }
  void frame() { app_->frame(1.0 / 60); }

 private:
  std::filesystem::path root_;
  std::unique_ptr<eng::App> app_;
  std::unique_ptr<Context> context_;
};

}  // namespace farm::testing
