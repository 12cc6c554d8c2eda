#pragma once
// The account tests' game: the shared TestGame with the development settings and the launch's
// answer hooks, by default against a port where nothing listens.
#include <string>

#include "tests/support/game_test.h"

namespace accounttest {

struct Game : farm::testing::TestGame {
  explicit Game(const std::string& serverUrl = "http://127.0.0.1:9/api/") : TestGame(Options(serverUrl)) {}
  static farm::testing::GameOptions Options(const std::string& serverUrl) {
    farm::testing::GameOptions o;
    o.serverUrl = serverUrl;
    o.devSettings = true;
    o.apiHooks = true;
    return o;
  }
  double now() { return app().clock().realTime(); }
};

}  // namespace accounttest
