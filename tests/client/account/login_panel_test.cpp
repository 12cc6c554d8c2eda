/*
 * Plays the login and expired-login panels in a small scene, tapping their buttons as a player
 * would while a local server answers the requests. Each test builds the scene, taps or delivers a
 * WeChat result, pumps frames and then looks at the visible nodes, the toast and the stored token.
 * The start of the game is replaced by a hook that records how often and when it ran. Faults and a
 * stored token must be in place before the step that sends the request, which for a stored token
 * is the build itself.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "client/account/login_expire_panel.h"
#include "client/account/login_panel.h"
#include "client/account/login_service.h"
#include "android/side/stand_in.h"
#include "client/bridge/zb_utils.h"
#include "client/core/records/json_interface.h"
#include "client/core/local_data.h"
#include "client/ui/ui.h"
#include "client/ui/ui_center.h"
#include "engine/scene/node.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/ui.h"
#include "tests/client/account/fixture.h"

using eng::Json;
using farm::LoginPanel;
using farm::UICenter;

namespace {

class LoginPanelTest : public accounttest::LoginTest {
 protected:
  // The two login panels under a panel manager, the way the main scene holds them.
  void build(const std::string& token = "") {
    // Must precede the scene build: the panel looks for a stored token as it comes up and then
    // skips the buttons.
    if (!token.empty()) farm::LocalData::SetString(farm::PrefKey::UserAuth, token);
    auto& reg = game->app().registry();
    // The scene below names its components by class, so they have to be registered before it is
    // built.
    eng::registerUiComponents(reg);
    farm::registerUiComponents(reg);
    farm::registerAccountComponents(reg);
    farm::LoginHooks hooks;
    // `started` shows a second start as well as a missing one, and `startedAt` lets tests measure
    // the wait before it.
    hooks.initByServerData = [this] {
      ++started;
      startedAt = game->now();
    };
    started_hook = farm::Context::current().hooks<farm::LoginHooks>().install(std::move(hooks));
    // UIList holds the path of the node whose children are the two panels, so it has to change
    // together with the node names "Canvas" and "UI".
    Json doc = {{"nodes",
                 {{{"name", "Canvas"},
                   {"anchor", "stretch"},
                   {"components", {{{"class", "Canvas"}}, {{"class", "UICenter"}, {"UIList", {"Canvas/UI"}}}}},
                   {"children",
                    {{{"name", "UI"},
                      {"anchor", "stretch"},
                      {"children", {{{"prefab", "Panels/LoginPanel"}}, {{"prefab", "Panels/LoginExpirePanel"}}}}}}}}}}};
    auto built = game->app().scenes().build(game->app().world(), doc, "login test", nullptr);
    ASSERT_TRUE(built) << built.error().message;
    panel = UICenter::Get<LoginPanel>();
    ASSERT_NE(panel, nullptr);
  }
  // Two refusals, so the configuration arrives with the third request, about 4 s after the first.
  void fault_configs() { servers().controlPost("fault", {{"path", "configs"}, {"count", 2}, {"code", 1500}}); }
  // Paths are relative to the login panel's own node, not to the canvas.
  eng::Node* at(const char* path) { return panel->node()->find(path); }
  // A tap at the node's place on the screen, through the pointer dispatch.
  void click(const char* path) { game->tap(at(path)); }
  std::string toast() { return game->toastText(); }

  LoginPanel* panel = nullptr;
  int started = 0;
  double startedAt = 0;
  eng::HookHandle started_hook;
};

TEST_F(LoginPanelTest, WithoutAgreementTheLoginButtonOnlyAsksForItAndWithItTheDesktopLogsInAsAGuest) {
  build();
  game->app().frame(1.0 / 60);
  EXPECT_TRUE(at("login")->activeSelf());
  EXPECT_FALSE(at("loading")->activeSelf());
  EXPECT_EQ(at("login/toggle")->getComponent<eng::Image>()->sprite(), "checkbox_off");

  click("login/btn_login");
  game->app().frame(1.0 / 60);
  EXPECT_EQ(toast(), "请先同意隐私协议");
  EXPECT_TRUE(at("login")->activeSelf());
  EXPECT_EQ(farm::LoginService::retryTimes(), 0);
  // The condition is never met, so this just lets time pass, enough for a login started by mistake
  // to store its token.
  game->pumpUntil([] { return false; }, 0.2);
  EXPECT_TRUE(farm::LocalData::GetString(farm::PrefKey::UserAuth, "").empty()) << "no login was started";

  click("login/toggle");
  EXPECT_TRUE(panel->IsToggleOn());
  EXPECT_EQ(at("login/toggle")->getComponent<eng::Image>()->sprite(), "checkbox_on");
  // Taken before the tap, so the measured time covers the whole loading.
  double pressed = game->now();
  click("login/btn_login");
  EXPECT_FALSE(at("login")->activeSelf());

  eng::Text* text = at("loading/Text")->getComponent<eng::Text>();
  int highest = 0;
  bool sawZero = false;
  // Samples the label as the frames go by. std::stoi stops at the percent sign, so "57%" reads as
  // 57, and it would throw on a label without a number, hence the check that the loading is
  // visible.
  ASSERT_TRUE(game->pumpUntil([&] {
    if (at("loading")->activeSelf()) {
      std::string t = text->text();
      sawZero = sawZero || t == "0%";
      highest = std::max(highest, std::stoi(t));
    }
    return started > 0;
  }));
  EXPECT_TRUE(sawZero || highest > 0);
  EXPECT_EQ(highest, 100);
  // The small tolerance absorbs rounding in the summed frame times.
  EXPECT_GE(startedAt - pressed, 95 * LoginPanel::kLoadingStep - 1e-6) << "the game starts after the 95 steps";
  EXPECT_FALSE(farm::LocalData::GetString(farm::PrefKey::UserAuth, "").empty());
  // Keeps running after the start, so that a repeated call of the hook would show in `started`.
  game->pumpUntil([] { return false; }, 0.2);
  EXPECT_EQ(started, 1);
  EXPECT_FALSE(panel->node()->activeSelf()) << "the panel hides once the game starts";
}

TEST_F(LoginPanelTest, TheLoadingHoldsAt100UntilTheConfigurationArrives) {
  build();
  fault_configs();
  click("login/toggle");
  click("login/btn_login");
  ASSERT_TRUE(game->pumpUntil([&] { return panel->LoadingCount() == LoginPanel::kLoadingEnd; }));
  double reached = game->now();
  EXPECT_EQ(at("loading/Text")->getComponent<eng::Text>()->text(), "100%");
  // The count has reached its end, yet the game must not start while the configuration is still
  // being refused.
  EXPECT_EQ(started, 0);
  ASSERT_TRUE(game->pumpUntil([&] { return started > 0; }));
  EXPECT_GT(startedAt - reached, 1.0) << "configuration retried every 2 s";
}

TEST_F(LoginPanelTest, ARejectedStoredTokenIsClearedAndTheButtonsComeBackWithTheFailureToast) {
  // Count 0 keeps the refusal in force, and it is posted first because build() already sends the
  // stored token.
  servers().controlPost("fault", {{"path", "user/auto_login"}, {"count", 0}, {"code", 1004}});
  build("not-a-token");
  EXPECT_FALSE(at("login")->activeSelf()) << "a stored token skips the buttons";
  ASSERT_TRUE(game->pumpUntil([&] { return at("login")->activeSelf(); }));
  EXPECT_EQ(toast(), "微信登录失败");
  EXPECT_TRUE(farm::LocalData::GetString(farm::PrefKey::UserAuth, "").empty());
}

TEST_F(LoginPanelTest, TheExpiredLoginRetryClosesEverythingAndReturnsToTheLogin) {
  build();
  // Hidden first, so that finding it active at the end proves the retry button brought it back.
  panel->Hide();
  auto* expired = UICenter::Show<farm::LoginExpirePanel>();
  ASSERT_NE(expired, nullptr);
  game->app().frame(1.0 / 60);
  ASSERT_TRUE(expired->node()->activeSelf());
  game->tap(expired->node()->find("bg/btn_retry"));
  game->pumpUntil([] { return false; }, 0.1);
  EXPECT_FALSE(expired->node()->activeSelf());
  EXPECT_TRUE(panel->node()->activeSelf());
  EXPECT_TRUE(at("login")->activeSelf());
}

}  // namespace

TEST_F(LoginPanelTest, OnlyTheWeChatResultOfALoginTapLogsInAndItsCodeMustBeUtf8) {
  // On Android; the Android side's own WeChat answers stay queued, the test delivers its own.
  android::StandIn side((game->root() / "side").string(), game->context().settings().meta);
  // Set before build(), so that the panel is on its Android path from the start and a login tap
  // waits for a WeChat result instead of logging in as a guest.
  farm::Context::current().onAndroid = true;
  farm::Context::current().androidSide = &side;
  build();
  // Hands the result to the callback in the form the Android side uses: fields joined by "#$#",
  // with the code in the middle.
  auto wxSuccess = [](const std::string& code) { farm::ZBUtils::Native_Callback("5#$#" + code + "#$#133"); };
  auto token = [] { return farm::LocalData::GetString(farm::PrefKey::UserAuth, ""); };

  // A result nobody asked for, before any consent: nothing happens.
  wxSuccess("dev-openid-a:1");
  game->pumpUntil([] { return false; }, 0.3);
  EXPECT_TRUE(token().empty());
  EXPECT_TRUE(at("login")->activeSelf());

  // A code that is not UTF-8 fails the login it answers.
  click("login/toggle");
  click("login/btn_login");
  // The bytes FF and FE never occur in valid UTF-8. The colon after them also ends the hex escape,
  // which would otherwise swallow following hex digits.
  wxSuccess("dev-\xff\xfe:1");
  game->app().frame(1.0 / 60);
  EXPECT_EQ(toast(), "微信登录失败");
  EXPECT_TRUE(at("login")->activeSelf());
  game->pumpUntil([] { return false; }, 0.3);
  EXPECT_TRUE(token().empty());

  // The answer to a tap logs in; a second result does not switch the account.
  click("login/btn_login");
  wxSuccess("dev-openid-a:2");
  ASSERT_TRUE(game->pumpUntil([&] { return !token().empty(); }));
  std::string first = token();
  wxSuccess("dev-openid-b:3");
  // No tap asked for this second result, so the wait gives a wrong login time to replace the token
  // before the comparison.
  game->pumpUntil([] { return false; }, 0.5);
  EXPECT_EQ(token(), first);
  // `side` is a local of this test: the world is cleared while it still exists, and the context
  // lets go of it before TearDown destroys the game.
  game->app().world().clear();
  farm::Context::current().onAndroid = false;
  farm::Context::current().androidSide = nullptr;
}
