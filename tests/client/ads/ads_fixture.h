#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/account/gconfig.h"
#include "client/account/player.h"
#include "client/ads/ad_center.h"
#include "client/bridge/zb_application.h"
#include "client/bridge/zb_utils.h"
#include "client/ui/message_panel.h"
#include "client/ui/toast.h"
#include "client/ui/ui.h"
#include "client/ui/ui_center.h"
#include "client/ui/zb_sound2d.h"
#include "engine/ui/text.h"
#include "tests/support/game_test.h"

namespace farm::testing {

// What an AdsTest puts under the UICenter's container, in order, and the components those
// prefabs need beyond the UI shell's and the bridge's.
struct AdsScene {
  std::vector<std::string> prefabs = {"Panels/MessagePanel"};
  std::function<void(eng::ComponentRegistry&)> registerComponents;
};

// The shared game on the Android side stand-in (or the desktop) with the message dialog (or the
// scene's prefabs) under a UICenter, the ad centre subscribed, a fake main-controller cool-down,
// and the stand-in servers of the suite.
class AdsTest : public GameTest {
 protected:
  explicit AdsTest(bool android = true, const AdsScene& scene = {})
      : GameTest(Options(android, scene)) {
    if (android) side().ads().setDurations(0.2, 0.2);
    app().addHandoff([] { DeliverAndroidMessages(); });

    app().world().beginBatch();
    app().world().createRoot("Bridge")->addComponent<ZBApplication>();
    eng::Node* canvas = app().world().createRoot("Canvas");
    canvas->addComponent<eng::Canvas>();
    eng::Node* ui = canvas->createChild("UI");
    for (const std::string& prefab : scene.prefabs) {
      auto built = app().scenes().loadPrefab(app().world(), prefab, nullptr);
      EXPECT_TRUE(built) << built.error().message;
      if (built) (*built)->setParent(ui);
    }
    eng::Node* systems = app().world().createRoot("Systems");
    systems->addComponent<ZBSound2D>();
    systems->addComponent<UICenter>()->UIList = {eng::Ref<eng::Node>(ui)};
    app().world().endBatch();

    AdCenter::Subscribe();
    adHooks = AdCenter::InstallHooks({[this] { return coolDown; }, [this] { coolDown = 5; ++coolDownResets; },
                                      [this] { ++verifyPrompts; }});
    GConfig::Get().daily_ad_limit = 100;
    Player::Get().SetDate("2026-12-24");
    ZBUtils::InitADSDK("r-unit", "i-unit", "b-unit", "n-unit", "-1", "f-unit");
  }

  static GameOptions Options(bool android, const AdsScene& scene) {
    GameOptions o;
    o.servers = ServerScope::PerSuite;
    o.devSettings = true;
    o.android = android;
    o.components = [scene](eng::ComponentRegistry& r) {
      registerUiComponents(r);
      registerBridgeComponents(r);
      if (scene.registerComponents) scene.registerComponents(r);
    };
    return o;
  }

  void SetGroup(const std::string& group) {
    TextMap<std::string> ab;
    ab.set("video_cd", group);
    Player::Get().SetABTest(ab);
  }
  // Plays whatever full-screen ad runs to its end and delivers its events.
  void finishAd() {
    pumpUntil([this] { return !side().ads().playing(); }, 5);
    frames(2);
  }

  MessagePanel* message() { return UICenter::Get<MessagePanel>(); }
  std::string messageShown() {
    MessagePanel* m = message();
    if (!m || !m->node()->activeSelf()) return "";
    return m->text_content->text() + "|" + m->text_btn->text();
  }
  // Reports the attribution server stored at `path`.
  static eng::Json reports(const std::string& path) {
    eng::Json r = SuiteServers().controlGet("reports?path=" + path);
    return r.is_object() ? r.value("reports", eng::Json::array()) : eng::Json::array();
  }

  int coolDown = 0;
  int coolDownResets = 0;
  int verifyPrompts = 0;
  eng::HookHandle adHooks;
};

}  // namespace farm::testing
