// The scene and prefab loader over any JSON text, with the engine's components and the repo's
// prefabs (a node may name one): an error naming the node, or nodes that are then destroyed.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "engine/app/app.h"
#include "engine/base/log.h"

namespace {

eng::App& app() {
  static std::unique_ptr<eng::App> a = [] {
    eng::log::setQuiet(true);
    eng::AppOptions o;
    o.assets = std::filesystem::path(FARM_SOURCE_DIR) / "data";
    o.dataRoot = std::filesystem::temp_directory_path() / "farm-scene-fuzz";
    o.headless = true;
    return std::make_unique<eng::App>(o);
  }();
  return *a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  eng::App& a = app();
  auto doc = eng::parseJson(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json");
  if (!doc) return 0;
  auto built = a.scenes().build(a.world(), *doc, "fuzz.json", nullptr);
  if (built) {
    for (eng::Node* n : *built) a.world().destroy(n);
    a.world().flushDestroyed();
  }
  return 0;
}
