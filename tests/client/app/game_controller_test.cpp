// What the main controller lends the floors below it ends with it, and a controller of a
// reloaded main scene keeps what it lent when the old one is freed.
#include "client/app/game_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/account/login_panel.h"
#include "client/ads/ad_center.h"
#include "client/core/context.h"
#include "client/core/scene/game_factory.h"
#include "client/link/eliminate_controller.h"
#include "client/net/api.h"
#include "client/play/red_bag_panel.h"
#include "client/rewards/other_menu.h"
#include "tests/support/game_test.h"

namespace farm::testing {
namespace {

class GameControllerTest : public GameTest {
 protected:
  GameControllerTest() : GameTest(MainScene()) {}

  // Every slot the main controller fills with something calling into it, by name: whether
  // something is installed there. (It also lends the scene's pool, which lives on its own.)
  struct Lent {
    const char* name;
    std::function<bool()> installed;
  };
  static std::vector<Lent> lent() {
    return {
        {"GameController", [] { return Context::current().singleton<InstanceSlot<GameController>>().get() != nullptr; }},
        {"APIHooks", [] { return API::Hooks().get() != nullptr; }},
        {"LoginHooks", [] { return Context::current().hooks<LoginHooks>().get() != nullptr; }},
        {"AdCenterHooks", [] { return AdCenter::State().hooks.get() != nullptr; }},
        {"RedBagHooks", [] { return Context::current().hooks<RedBagHooks>().get() != nullptr; }},
        {"LinkHost", [] { return Context::current().hooks<LinkHost>().get() != nullptr; }},
        {"MenuHooks", [] { return Context::current().hooks<MenuHooks>().get() != nullptr; }},
    };
  }
  void expectLent(bool installed) {
    for (const Lent& l : lent()) EXPECT_EQ(l.installed(), installed) << l.name;
  }
};

TEST_F(GameControllerTest, ADestroyedControllerLeavesNoHookCallingIntoIt) {
  GameController* gc = GameController::Instance();
  ASSERT_NE(gc, nullptr);
  expectLent(true);

  gc->destroy();
  // At once, though the component is only freed at the end of the frame.
  expectLent(false);
  frames(1);
  expectLent(false);
  EXPECT_EQ(Context::current().singleton<InstanceSlot<GameFactory>>().get(), nullptr);
  // The callers find nothing to run (a hook left behind would run into freed memory here).
  Context::current().hooks<LoginHooks>().call(&LoginHooks::logOut);
  Context::current().hooks<LinkHost>().call(&LinkHost::addOnlineRBTimes);
  EXPECT_EQ(AdCenter::State().hooks.call(&AdCenterHooks::AdLockLeftTime), 0);
}

TEST_F(GameControllerTest, TheControllerOfAReloadedSceneKeepsWhatItLent) {
  ASSERT_TRUE(world().loadSceneNow("Main").ok());
  frames(2);  // the old controller and its handles are freed by now
  GameController* gc = GameController::Instance();
  ASSERT_NE(gc, nullptr);
  expectLent(true);
  EXPECT_NE(Context::current().singleton<InstanceSlot<GameFactory>>().get(), nullptr);
  gc->adLockTimes = 3;
  EXPECT_EQ(AdCenter::State().hooks.call(&AdCenterHooks::AdLockLeftTime), 3) << "the hooks call the new controller";
}

}  // namespace
}  // namespace farm::testing
