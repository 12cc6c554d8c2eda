#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "android/side/stand_in.h"
#include "client/account/gconfig.h"
#include "client/account/player.h"
#include "client/ads/ad_center.h"
#include "client/bridge/zb_application.h"
#include "client/bridge/zb_utils.h"
#include "client/core/context.h"
#include "client/ui/message_panel.h"
#include "client/ui/toast.h"
#include "client/ui/ui.h"
#include "client/ui/ui_center.h"
#include "client/ui/zb_sound2d.h"
#include "engine/app/app.h"
#include "engine/ui/text.h"
#include "tests/server/support/support.h"

namespace farm::testing {

// What an AdsTest puts under the UICenter's container, in order, and the components those
// prefabs need beyond the UI shell's and the bridge's.
struct AdsScene {
  std::vector<std::string> prefabs = {"Panels/MessagePanel"};
  std::function<void(eng::ComponentRegistry&)> registerComponents;
};

// A headless game on the Android side stand-in with the message dialog (or the scene's
// prefabs) under a UICenter, the ad centre subscribed, a fake main-controller cool-down, and
// the attribution server of the in-process stand-in servers.
class AdsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { servers = new farmtest::Servers(); }
  static void TearDownTestSuite() {
    delete servers;
    servers = nullptr;
  }

  explicit AdsTest(bool android = true, const AdsScene& scene = {}) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ads-test-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    eng::AppOptions o;
    o.assets = std::filesystem::path(FARM_SOURCE_DIR) / "data";
    o.dataRoot = root_;
    o.headless = true;
    app_ = std::make_unique<eng::App>(o);
    registerUiComponents(app_->registry());
    registerBridgeComponents(app_->registry());
    if (scene.registerComponents) scene.registerComponents(app_->registry());
    context_ = std::make_unique<Context>(*app_, farmtest::devSettings());
    context_->adminUrl = servers->admin();
    if (android) {
      side_ = std::make_unique<android::StandIn>((root_ / "device").string(), std::map<std::string, std::string>{});
      side_->ads().setDurations(0.2, 0.2);
      ZBUtils::Connect(*context_, side_.get(), true);
      app_->addTicker([this](double realDt, double) { side_->update(realDt); });
    }
    Context::install(context_.get());
    app_->addHandoff([] { DeliverAndroidMessages(); });

    app_->world().beginBatch();
    app_->world().createRoot("Bridge")->addComponent<ZBApplication>();
    eng::Node* canvas = app_->world().createRoot("Canvas");
    canvas->addComponent<eng::Canvas>();
    eng::Node* ui = canvas->createChild("UI");
    for (const std::string& prefab : scene.prefabs) {
      auto built = app_->scenes().loadPrefab(app_->world(), prefab, nullptr);
      EXPECT_TRUE(built) << built.error().message;
      if (built) (*built)->setParent(ui);
    }
    eng::Node* systems = app_->world().createRoot("Systems");
    systems->addComponent<ZBSound2D>();
    systems->addComponent<UICenter>()->UIList = {eng::Ref<eng::Node>(ui)};
    app_->world().endBatch();

    AdCenter::Subscribe();
    AdCenter::SetHooks({[this] { return coolDown; }, [this] { coolDown = 5; ++coolDownResets; },
                        [this] { ++verifyPrompts; }});
    GConfig::Get().daily_ad_limit = 100;
    Player::Get().date = "2026-12-24";
    ZBUtils::InitADSDK("r-unit", "i-unit", "b-unit", "n-unit", "-1", "f-unit");
  }
  ~AdsTest() override {
    app_->world().clear();
    context_.reset();
    side_.reset();
    app_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  void SetGroup(const std::string& group) {
    TextMap<std::string> ab;
    ab.set("video_cd", group);
    Player::Get().SetABTest(ab);
  }
  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) app_->frame(1.0 / 60);
  }
  // Frames until `done`, on the wall clock (HTTP answers are real).
  bool pumpUntil(const std::function<bool()>& done, double wallSeconds = 10) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    while (std::chrono::steady_clock::now() < end) {
      app_->frame(1.0 / 60);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Plays whatever full-screen ad runs to its end and delivers its events.
  void finishAd() {
    pumpUntil([this] { return !side_->ads().playing(); }, 5);
    frames(2);
  }

  MessagePanel* message() { return UICenter::Get<MessagePanel>(); }
  std::string messageShown() {
    MessagePanel* m = message();
    if (!m || !m->node()->activeSelf()) return "";
    return m->text_content->text() + "|" + m->text_btn->text();
  }
  std::string toast() {
    Toast* t = Toast::Get();
    eng::Node* n = t ? t->messageTransform.get() : nullptr;
    eng::Text* text = n ? n->getComponent<eng::Text>() : nullptr;
    return text && t->isShowing ? text->text() : "";
  }
  // Reports the attribution server stored at `path` whose form field `field` is `value`.
  static eng::Json reports(const std::string& path) {
    eng::Json r = servers->controlGet("reports?path=" + path);
    return r.is_object() ? r.value("reports", eng::Json::array()) : eng::Json::array();
  }

  android::StandIn& side() { return *side_; }
  eng::App& app() { return *app_; }
  Context& context() { return *context_; }

  int coolDown = 0;
  int coolDownResets = 0;
  int verifyPrompts = 0;
  static inline farmtest::Servers* servers = nullptr;

 private:
  std::filesystem::path root_;
  std::unique_ptr<eng::App> app_;
  std::unique_ptr<Context> context_;
  std::unique_ptr<android::StandIn> side_;
};

}  // namespace farm::testing
