#pragma once
// What the App benchmarks share: a headless App on the repo's assets with a scratch data folder,
// and a full-screen root canvas to hang the workload on.
#include <filesystem>
#include <memory>
#include <string>

#include "bench/support/peer_workload.h"
#include "engine/app/app.h"

namespace benchapp {

inline std::unique_ptr<eng::App> makeApp(const std::string& name) {
  eng::AppOptions o;
  o.assets = std::filesystem::path(FARM_SOURCE_DIR) / "data";
  o.dataRoot = std::filesystem::temp_directory_path() / name;
  o.headless = true;
  return std::make_unique<eng::App>(o);
}

inline eng::Node* canvas(eng::World& w) { return benchpeer::fullScreenCanvas(w); }

}  // namespace benchapp
