#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "client/core/context.h"
#include "client/core/debuger.h"
#include "engine/app/app.h"

namespace farm::testing {

// A headless app with a fresh game context in a temporary data folder, the logger switched on.
class CoreTest : public ::testing::Test {
 protected:
  CoreTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "core-test-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    makeApp();
  }
  ~CoreTest() override {
    dropApp();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // A new process on the same data folder: what a restart would find.
  void restart() {
    dropApp();
    makeApp();
  }
  // Runs `n` frames of `dt` seconds.
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) app_->frame(dt);
  }

  eng::App& app() { return *app_; }
  Context& context() { return *context_; }
  const std::filesystem::path& root() const { return root_; }

 private:
  void makeApp() {
    eng::AppOptions o;
    o.assets = std::filesystem::path(FARM_SOURCE_DIR) / "data";
    o.dataRoot = root_;
    o.headless = true;
    app_ = std::make_unique<eng::App>(o);
    context_ = std::make_unique<Context>(*app_, Settings{});
    Context::install(context_.get());
    Debuger::SetEnableLog(true);
  }
  void dropApp() {
    if (!app_) return;
    app_->world().clear();
    context_.reset();
    app_.reset();
  }

  std::filesystem::path root_;
  std::unique_ptr<eng::App> app_;
  std::unique_ptr<Context> context_;
};

}  // namespace farm::testing
