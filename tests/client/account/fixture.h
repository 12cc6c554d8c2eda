#pragma once
// A headless game (App + Context) for the account tests, optionally with the stand-in servers.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "client/app/api_hooks.h"
#include "client/core/context.h"
#include "engine/app/app.h"
#include "tests/server/support/support.h"

namespace accounttest {

struct Game {
  explicit Game(const std::string& serverUrl = "http://127.0.0.1:9/api/") {
    static int serial = 0;
    root = std::filesystem::temp_directory_path() /
           ("client_account_test_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    eng::AppOptions o;
    o.assets = std::filesystem::path(FARM_SOURCE_DIR) / "data";
    o.dataRoot = root;
    o.headless = true;
    app = std::make_unique<eng::App>(o);
    context = std::make_unique<farm::Context>(*app, farmtest::devSettings());
    context->serverUrl = serverUrl;
    farm::Context::install(context.get());
    farm::InstallApiHooks();
  }
  ~Game() {
    app.reset();
    farm::Context::install(nullptr);
    context.reset();
    std::filesystem::remove_all(root);
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Frames of 1/60 s until `done` holds; false after `wallSeconds`.
  bool pumpUntil(const std::function<bool()>& done, double wallSeconds = 20) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    while (std::chrono::steady_clock::now() < end) {
      app->frame(1.0 / 60);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  double now() const { return app->clock().realTime(); }

  std::filesystem::path root;
  std::unique_ptr<eng::App> app;
  std::unique_ptr<farm::Context> context;
};

}  // namespace accounttest
