#pragma once
// What the App benchmarks share: a headless App on the repo's assets with a scratch data folder,
// and a full-screen root canvas to hang the workload on.
#include <filesystem>
#include <memory>
#include <string>

#include "engine/app/app.h"
#include "engine/ui/graphic.h"

namespace benchapp {

inline std::unique_ptr<eng::App> makeApp(const std::string& name) {
  eng::AppOptions o;
  o.assets = std::filesystem::path(FARM_SOURCE_DIR) / "data";
  o.dataRoot = std::filesystem::temp_directory_path() / name;
  o.headless = true;
  return std::make_unique<eng::App>(o);
}

inline eng::Node* canvas(eng::World& w) {
  eng::Node* root = w.createRoot("Canvas");
  root->setAnchors({0, 0}, {1, 1});
  root->setSizeDelta({0, 0});
  root->addComponent<eng::Canvas>();
  return root;
}

}  // namespace benchapp
