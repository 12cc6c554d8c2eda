// The Android side's callback messages ("tag#$#value#$#action") over any text, delivered to
// the bridge as the Android side would deliver them: ignored or handled, never a crash.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "client/bridge/zb_utils.h"
#include "client/core/context.h"
#include "common/settings/settings.h"
#include "engine/app/app.h"
#include "engine/base/log.h"

namespace {

struct Game {
  std::unique_ptr<eng::App> app;
  std::unique_ptr<farm::Context> context;
  Game() {
    eng::log::setSink([](eng::LogLevel, std::string_view) {});
    eng::AppOptions o;
    o.assets = std::filesystem::path(FARM_SOURCE_DIR) / "data";
    o.dataRoot = std::filesystem::temp_directory_path() / "farm-android-message-fuzz";
    o.headless = true;
    app = std::make_unique<eng::App>(o);
    auto settings = farm::loadSettings(std::string(FARM_SOURCE_DIR) + "/data/settings/dev.json");
    context = std::make_unique<farm::Context>(*app, settings.value());
    farm::Context::install(context.get());
    // A pending callback, as after any call that asked for one.
    farm::ZBUtils::CallAction_Void_Callback(1, 7, "", [](int, const std::string&) {});
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Game game;
  farm::ZBUtils::Native_Callback(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
