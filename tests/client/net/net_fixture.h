#pragma once
// The net tests' game: the shared TestGame with the development settings, the launch's answer
// hooks and the UI shell (the toast and loading layers), talking to `serverUrl`.
#include <string>

#include "client/ui/ui.h"
#include "tests/support/game_test.h"

namespace nettest {

struct Game : farm::testing::TestGame {
  explicit Game(const std::string& serverUrl) : TestGame(Options(serverUrl)) {}
  // Fresh stand-in servers of its own, started first.
  explicit Game(farm::testing::ServerScope servers) : TestGame(Options("", servers)) {}
  static farm::testing::GameOptions Options(const std::string& serverUrl,
                                            farm::testing::ServerScope servers = farm::testing::ServerScope::None) {
    farm::testing::GameOptions o;
    o.servers = servers;
    o.serverUrl = serverUrl;
    o.devSettings = true;
    o.apiHooks = true;
    o.components = farm::registerUiComponents;
    return o;
  }
};

}  // namespace nettest
