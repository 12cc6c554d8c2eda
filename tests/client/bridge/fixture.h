#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "android/side/stand_in.h"
#include "client/bridge/zb_utils.h"
#include "client/core/context.h"
#include "engine/app/app.h"

namespace farm::testing {

// A headless app with a fresh game context in a temporary data folder; onAndroid() adds the
// Android side stand-in as the bridge's peer.
class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bridge-test-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    eng::AppOptions o;
    o.assets = std::filesystem::path(FARM_SOURCE_DIR) / "data";
    o.dataRoot = root_;
    o.headless = true;
    app_ = std::make_unique<eng::App>(o);
    context_ = std::make_unique<Context>(*app_, Settings{});
    Context::install(context_.get());
  }
  ~BridgeTest() override {
    app_->world().clear();
    context_.reset();
    side_.reset();
    app_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  android::StandIn& onAndroid(android::StandInOptions options = {}) {
    side_ = std::make_unique<android::StandIn>((root_ / "device").string(),
                                               std::map<std::string, std::string>{}, options);
    ZBUtils::Connect(*context_, side_.get(), true);
    return *side_;
  }
  // The Android side is there, but the game runs as the desktop build.
  android::StandIn& sideButDesktop() {
    android::StandIn& side = onAndroid();
    ZBUtils::Connect(*context_, &side, false);
    return side;
  }

  eng::App& app() { return *app_; }
  Context& context() { return *context_; }
  float masterVolume() { return app_->audio().masterVolume(); }

 private:
  std::filesystem::path root_;
  std::unique_ptr<eng::App> app_;
  std::unique_ptr<Context> context_;
  std::unique_ptr<android::StandIn> side_;
};

}  // namespace farm::testing
