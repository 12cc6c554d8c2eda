#pragma once
// The account tests' game: the shared TestGame with the development settings and the launch's
// answer hooks, by default against a port where nothing listens.
#include <memory>
#include <string>

#include "client/core/records/json_interface.h"

#include "tests/support/game_test.h"

namespace accounttest {

struct Game : farm::testing::TestGame {
  explicit Game(const std::string& serverUrl = farm::testing::kNoServerUrl) : TestGame(Options(serverUrl)) {}
  static farm::testing::GameOptions Options(const std::string& serverUrl) {
    farm::testing::GameOptions o;
    o.serverUrl = serverUrl;
    o.devSettings = true;
    o.apiHooks = true;
    return o;
  }
  double now() { return app().clock().realTime(); }
};

// One set of stand-in servers for the suite; each test starts on a wiped store with no faults,
// and a fresh game talking to it.
class LoginTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { farm::testing::StopSuiteServers(); }
  void SetUp() override {
    servers().controlPost("reset", eng::Json{{"state", true}});
    game = std::make_unique<Game>(servers().api());
    farm::JsonInterface::RegisterLaunchImporters();
  }
  void TearDown() override { game.reset(); }
  static farmtest::Servers& servers() { return farm::testing::SuiteServers(); }

  std::unique_ptr<Game> game;
};

}  // namespace accounttest
