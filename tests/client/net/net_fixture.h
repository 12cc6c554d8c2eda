#pragma once
// A headless game process (App + Context) talking to the in-process stand-in servers.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "client/app/api_hooks.h"
#include "client/core/context.h"
#include "client/ui/ui.h"
#include "engine/app/app.h"
#include "tests/server/support/support.h"

namespace nettest {

struct Game {
  explicit Game(const std::string& serverUrl) {
    static int serial = 0;
    root = std::filesystem::temp_directory_path() /
           ("client_net_test_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    eng::AppOptions o;
    o.assets = std::filesystem::path(FARM_SOURCE_DIR) / "data";
    o.dataRoot = root;
    o.headless = true;
    app = std::make_unique<eng::App>(o);
    farm::registerUiComponents(app->registry());  // the toast and loading layers
    context = std::make_unique<farm::Context>(*app, farmtest::devSettings());
    context->serverUrl = serverUrl;
    farm::Context::install(context.get());
    farm::InstallApiHooks();
  }
  ~Game() {
    app.reset();  // components still reach the context while they are destroyed
    farm::Context::install(nullptr);
    context.reset();
    std::filesystem::remove_all(root);
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Runs frames until `done` holds or `seconds` of real time have passed.
  bool pumpUntil(const std::function<bool()>& done, double seconds = 15) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      app->frame(1.0 / 60);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  std::filesystem::path root;
  std::unique_ptr<eng::App> app;
  std::unique_ptr<farm::Context> context;
};

}  // namespace nettest
