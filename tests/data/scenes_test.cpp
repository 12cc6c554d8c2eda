#include <gtest/gtest.h>

#include <filesystem>

#include "client/app/register_client.h"
#include "client/core/context.h"
#include "common/settings/settings.h"
#include "engine/app/app.h"
#include "engine/render/sprites.h"

namespace fs = std::filesystem;

// Every scene and prefab file in the repo builds with the full component registry, and every
// sprite it names exists; each broken file is reported with its own message.
TEST(SceneFiles, EveryFileInTheRepoLoads) {
  fs::path assets = fs::path(FARM_SOURCE_DIR) / "data";
  fs::path root = fs::temp_directory_path() / ("scenes_test_" + std::to_string(::getpid()));
  int files = 0;
  {
    eng::AppOptions o;
    o.assets = assets;
    o.dataRoot = root;
    o.headless = true;
    eng::App app(o);
    auto settings = farm::loadSettings(std::string(FARM_SOURCE_DIR) + "/data/settings/dev.json");
    ASSERT_TRUE(settings) << settings.error().message;
    farm::Context context(app, *settings);
    farm::Context::install(&context);
    farm::registerClientComponents(app.registry());
    eng::SpriteStore sprites(assets / "art");
    app.scenes().setAssetCheck([&](std::string_view kind, std::string_view name) {
      if (kind == "sprite") return sprites.exists(name);
      if (kind == "clip") return fs::exists(assets / "audio" / (std::string(name) + ".wav"));
      return true;
    });
    for (const char* dir : {"scenes", "prefabs"}) {
      if (!fs::exists(assets / dir)) continue;
      for (auto& e : fs::recursive_directory_iterator(assets / dir)) {
        if (e.path().extension() != ".json") continue;
        ++files;
        eng::Status s = app.scenes().validateFile(app.world(), e.path());
        EXPECT_TRUE(s) << s.error().message;
      }
    }
    app.world().clear();  // components reach the context while they go
    farm::Context::install(nullptr);
  }
  fs::remove_all(root);
  EXPECT_GT(files, 0);
}
