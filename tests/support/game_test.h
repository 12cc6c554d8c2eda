#pragma once
// The client tests' one fixture: a headless game (engine App and a fresh game Context) over the
// repo's data/ folder, with its own temporary data root that is deleted afterwards.
//
//   class OrderTest : public farm::testing::GameTest {
//    protected:
//     OrderTest() : GameTest(Options()) {}
//     static GameOptions Options() {
//       GameOptions o;
//       o.servers = ServerScope::PerTest;
//       o.components = registerClientComponents;
//       o.scene = "Main";
//       return o;
//     }
//   };
//   TEST_F(OrderTest, ...) { tap("Order/btn_get"); ASSERT_TRUE(settle()); EXPECT_EQ(textOf(...), ...); }
//
// The knobs are GameOptions; everything else is a helper. `frames` and `run` step virtual time
// (1/60 s a frame, as the headless host does); `pumpUntil` and `settle` step frames on the wall
// clock, for answers of the real stand-in servers over loopback. Paths name a node by its name
// (the first in the tree) and then children below it: "RedBagPanel/Bg/btn_close". `tap` goes
// through the pointer dispatch the mouse uses.
//
// A test that needs the game as a member rather than as its base (several games, or one made
// after SetUp) holds a TestGame.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "android/side/stand_in.h"
#include "client/core/context.h"
#include "engine/app/app.h"
#include "engine/scene/world.h"
#include "tests/server/support/support.h"

namespace farm::testing {

// Which in-process stand-in servers (game and attribution) the game talks to.
enum class ServerScope {
  None,      // none: requests go to `serverUrl`
  PerTest,   // fresh servers for each test (a new store and random sequence)
  PerSuite,  // one set for every test of the suite (GameTest only): cheaper, state carries over
};

// Where a test without servers sends its requests: a port nothing listens on, so they fail at
// once instead of reaching whatever a developer runs on the settings' port.
inline constexpr const char* kNoServerUrl = "http://127.0.0.1:9/api/";
inline constexpr const char* kNoAdminUrl = "http://127.0.0.1:9/admin/";

struct GameOptions {
  ServerScope servers = ServerScope::None;
  std::string serverUrl = kNoServerUrl;  // with no servers: the game-server URL ("" means the settings' URL)
  bool devSettings = false;  // data/settings/dev.json (signing key, attribution secret) or empty ones
  bool apiHooks = false;     // the answers' central paths (expired login, maintenance) as at launch
  bool android = false;      // the Android side stand-in connected from the start, stepped each frame
  std::function<void(eng::ComponentRegistry&)> components;  // the classes the test's scene uses
  std::string scene;         // loaded at once ("Main"); empty for an empty world
};

// The real main scene with every client component and the development settings.
GameOptions MainScene(ServerScope servers = ServerScope::None);

class TestGame {
 public:
  explicit TestGame(GameOptions options = {});
  ~TestGame();
  TestGame(const TestGame&) = delete;
  TestGame& operator=(const TestGame&) = delete;

  // A new process on the same data folder and servers: what a restart finds.
  void restart();
  // Connects the Android side stand-in now (not stepped by frames); `onDevice` false keeps the
  // desktop behaviour with the side present.
  android::StandIn& onAndroid(android::StandInOptions options = {}, bool onDevice = true);

  eng::App& app() { return *app_; }
  eng::World& world() { return app_->world(); }
  Context& context() { return *context_; }
  android::StandIn& side() { return *side_; }
  farmtest::Servers& servers();
  const std::filesystem::path& root() const { return root_; }

  // How guestLogin reaches the servers.
  enum class LoginBy {
    TestClient,  // the tests' own client, without stepping a frame
    Game,        // the game's "user/guest" request with the device's login parameters, frames
                 // stepped until its answer, which Player takes as after a login
  };
  // A guest logged in on the game server, its token stored as the game's login; returns the user
  // id ("" when the login failed, which fails the test).
  std::string guestLogin(LoginBy by = LoginBy::TestClient);

  // `n` frames of `dt` seconds.
  void frames(int n = 1, double dt = 1.0 / 60);
  // Frames of 1/60 s covering `seconds`.
  void run(double seconds);
  // Frames until `done` holds; false after `wallSeconds` of the machine's time.
  bool pumpUntil(const std::function<bool()>& done, double wallSeconds = 20);
  // Frames until no game-server request is in flight (answers and their handlers are in).
  bool settle(double wallSeconds = 20);

  eng::Node* find(const std::string& path);
  bool active(const std::string& path);  // found and active in the hierarchy
  std::string textOf(const std::string& path);
  // A press and release at the centre of the node, one frame each.
  void tap(const std::string& path);
  void tap(eng::Node* node);
  void tapAt(eng::Vec2 at);
  bool panelOpen(const std::string& name);
  std::string toastText();  // the toast's text while it shows, else ""

 private:
  void start();
  void stop();

  GameOptions options_;
  std::unique_ptr<farmtest::Servers> servers_;
  std::filesystem::path root_;
  std::unique_ptr<eng::App> app_;
  std::unique_ptr<Context> context_;
  std::unique_ptr<android::StandIn> side_;
  eng::HookHandle apiHooks_;
};

// The servers of ServerScope::PerSuite: started by the first game that asks, stopped when the suite
// ends.
farmtest::Servers& SuiteServers();
void StopSuiteServers();

class GameTest : public ::testing::Test, public TestGame {
 protected:
  explicit GameTest(GameOptions options = {}) : TestGame(std::move(options)) {}
  static void TearDownTestSuite() { StopSuiteServers(); }
};

}  // namespace farm::testing
