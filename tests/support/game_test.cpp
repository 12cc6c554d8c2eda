/*
 * Runs the game without a window inside a test and drives it frame by frame. Starting builds the
 * app, then its context, then the scene; stopping takes them down so that nothing outlives what it
 * points to. Game time moves only when a test asks for frames, while server answers take real
 * time, so waiting for one means pumping frames against a wall clock. Servers belong either to one
 * test or to the whole suite, and suite servers carry their state from test to test.
 */
#include "tests/support/game_test.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <thread>

#include "client/account/player.h"
#include "client/app/api_hooks.h"
#include "client/app/register_client.h"
#include "client/bridge/zb_utils.h"
#include "client/core/local_data.h"
#include "client/net/api.h"
#include "client/ui/base_panel.h"
#include "client/ui/toast.h"
#include "client/ui/ui_center.h"
#include "engine/scene/node.h"
#include "engine/ui/pointer.h"
#include "engine/ui/text.h"

namespace farm::testing {
namespace {
std::unique_ptr<farmtest::Servers> g_suiteServers;
}

// Built on first use, so a suite that needs no servers starts none. A call after
// `StopSuiteServers` builds a new set with an empty database.
farmtest::Servers& SuiteServers() {
  if (!g_suiteServers) g_suiteServers = std::make_unique<farmtest::Servers>();
  return *g_suiteServers;
}

void StopSuiteServers() { g_suiteServers.reset(); }

GameOptions MainScene(ServerScope servers) {
  GameOptions o;
  o.servers = servers;
  o.devSettings = true;
  o.components = registerClientComponents;
  o.scene = "Main";
  return o;
}

TestGame::TestGame(GameOptions options) : options_(std::move(options)) {
  // The servers come up before the game that talks to them.
  if (options_.servers == ServerScope::PerTest) servers_ = std::make_unique<farmtest::Servers>();
  std::string pattern = (std::filesystem::temp_directory_path() / "game-test-XXXXXX").string();
  // mkdtemp writes the real name over the X's in `pattern`. On failure `root_` stays empty, which
  // the check below reports and the destructor takes as nothing to delete.
  if (::mkdtemp(pattern.data())) root_ = pattern;
  EXPECT_FALSE(root_.empty()) << "no temporary data folder";
  start();
}

// The game stops before its folder is deleted. The error_code form is used so that a failed delete
// does not throw from a destructor.
TestGame::~TestGame() {
  stop();
  std::error_code ec;
  if (!root_.empty()) std::filesystem::remove_all(root_, ec);
}

// The data folder and the servers stay, so the new run finds what the last one saved, as after
// closing and reopening the game.
void TestGame::restart() {
  stop();
  start();
}

farmtest::Servers& TestGame::servers() { return servers_ ? *servers_ : SuiteServers(); }

// The order matters: the context takes the app, the addresses are set before the context is
// installed, and component types are registered before the scene that uses them loads.
void TestGame::start() {
  eng::AppOptions o;
  o.assets = std::filesystem::path(FARM_SOURCE_DIR) / "data";
  o.dataRoot = root_;
  o.headless = true;
  app_ = std::make_unique<eng::App>(o);
  context_ = std::make_unique<Context>(*app_, options_.devSettings ? farmtest::devSettings() : Settings{});
  context_->serverUrl = options_.serverUrl;
  context_->adminUrl = kNoAdminUrl;
  if (options_.servers != ServerScope::None) {
    context_->serverUrl = servers().api();
    context_->adminUrl = servers().admin();
  }
  Context::install(context_.get());
  if (options_.apiHooks) apiHooks_ = InstallApiHooks();
  if (options_.components) options_.components(app_->registry());
  if (options_.android) {
    onAndroid();
    app_->addTicker([this](double realDt, double) { side_->update(realDt); });
  }
  if (!options_.scene.empty()) {
    auto loaded = app_->world().loadSceneNow(options_.scene);
    EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error().message);
  }
}

// Components still reach the context while they are destroyed, so the world goes first.
void TestGame::stop() {
  if (!app_) return;
  app_->world().clear();
  context_.reset();
  side_.reset();
  app_.reset();
}

// The device folder lies under `root_`, so its files survive a restart. The returned reference is
// good until the next `onAndroid` call or stop.
android::StandIn& TestGame::onAndroid(android::StandInOptions options, bool onDevice) {
  side_ = std::make_unique<android::StandIn>((root_ / "device").string(), std::map<std::string, std::string>{},
                                             options);
  ZBUtils::Connect(*context_, side_.get(), onDevice);
  return *side_;
}

// The test client logs in beside the game and only stores the token, leaving `Player` untouched.
// The other way sends the request through the game's own API and fills `Player` from the answer,
// so it needs an API in the running scene.
std::string TestGame::guestLogin(LoginBy by) {
  if (by == LoginBy::TestClient) {
    farmtest::GameClient guest(servers().api(), farmtest::devSettings());
    EXPECT_EQ(guest.guestLogin().code(), 0);
    LocalData::SetString(PrefKey::UserAuth, guest.token);
    return guest.user_id;
  }
  API* api = API::Get();
  if (!api) {
    ADD_FAILURE() << "no API to log in through";
    return "";
  }
  api->Setup();
  std::string user;
  bool done = false;
  auto r = api->CreateRequest("user/guest", "post");
  r->SetUseAuth(false);
  api->AddLoginParams(*r);
  r->AddSuccessedHandler([&](const JsonValue& data) {
    LocalData::SetString(PrefKey::UserAuth, data.value("authorization", ""));
    user = data.value("user_id", "");
    Player::OnLoinSuccess(FromJson<LoginInfoBean>(data));
    done = true;
  });
  // The handler runs while frames are pumped, so the wait below is what lets `done` become true.
  r->Send(10);
  EXPECT_TRUE(pumpUntil([&] { return done; })) << "no answer to the guest login";
  return user;
}

void TestGame::frames(int n, double dt) {
  for (int i = 0; i < n; ++i) app_->frame(dt);
}

// Counts 60 frames to the second, rounded: 0.5 gives 30 frames, and anything under 1/120 gives
// none.
void TestGame::run(double seconds) { frames(int(std::lround(seconds * 60))); }

// The limit is real time, but each pass advances the game by 1/60 s and sleeps about 1 ms, so game
// time can run well ahead of the clock. The sleep leaves time for server threads. The condition is
// tested after a frame, not before the first.
bool TestGame::pumpUntil(const std::function<bool()>& done, double wallSeconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
  while (std::chrono::steady_clock::now() < end) {
    app_->frame(1.0 / 60);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

bool TestGame::settle(double wallSeconds) {
  // Having no API counts as not settled, so without one this waits out the limit and returns
  // false.
  return pumpUntil([] { return API::Get() && API::Get()->PendingRequests() == 0; }, wallSeconds);
}

// For "A/B/C", "A" is looked up by name in the whole world and "B/C" below it. Without a slash the
// name alone is the answer.
eng::Node* TestGame::find(const std::string& path) {
  size_t slash = path.find('/');
  eng::Node* first = app_->world().findByName(path.substr(0, slash));
  return first && slash != std::string::npos ? first->find(path.substr(slash + 1)) : first;
}

bool TestGame::active(const std::string& path) {
  eng::Node* n = find(path);
  return n && n->activeInHierarchy();
}

// A missing node or text gives a marker with the path, so a failed comparison names what was not
// found.
std::string TestGame::textOf(const std::string& path) {
  eng::Node* n = find(path);
  auto* t = n ? n->getComponent<eng::Text>() : nullptr;
  return t ? t->text() : "<no text " + path + ">";
}

void TestGame::tap(const std::string& path) {
  if (eng::Node* n = find(path)) return tap(n);
  ADD_FAILURE() << "no node " << path << " to tap";
}

void TestGame::tap(eng::Node* n) {
  eng::Rect r = n->worldRect();
  tapAt({r.x + r.w / 2, r.y + r.h / 2});
}

// Press and release fall in separate frames, so the game sees the button held for one frame before
// it goes up. The tap goes in by position, not by node.
void TestGame::tapAt(eng::Vec2 p) {
  auto& ptr = app_->pointer();
  ptr.beginFrame();
  ptr.move(p);
  ptr.press(p);
  frames();
  ptr.beginFrame();
  ptr.release(p);
  frames();
}

// Checks the panel's own switch and not its parents', so a panel under a hidden parent still
// counts as open.
bool TestGame::panelOpen(const std::string& name) {
  BasePanel* p = UICenter::GetPanel(name);
  return p && p->node()->activeSelf();
}

std::string TestGame::toastText() {
  Toast* t = Toast::Get();
  eng::Node* n = t ? t->messageTransform.get() : nullptr;
  auto* text = n ? n->getComponent<eng::Text>() : nullptr;
  // The text node can hold an old message after the toast has gone, so `isShowing` decides.
  return text && t->isShowing ? text->text() : "";
}

}  // namespace farm::testing
