// The settings panel in the real main scene: the account facts, the sound switch, logout and
// the addresses it hands to the system opener.
#include "client/widgets/setting_panel.h"

#include <gtest/gtest.h>

#include <string>

#include "client/account/player.h"
#include "client/core/context.h"
#include "client/core/local_data.h"
#include "client/ui/ui_center.h"
#include "client/ui/zb_sound2d.h"
#include "engine/app/app.h"
#include "engine/scene/node.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "tests/client/link/link_fixture.h"

namespace farm {
namespace {

// Starts each test signed in: user id, nickname and auth token are stored first. What a test
// checks later, such as the token being gone after logout, is measured against these values.
class Settings : public testing::LinkSceneTest {
 protected:
  Settings() {
    Player::Get().GetAccount().SetUserId("10000042");
    Player::Get().SetWxInfo(WxInfoBean{"开心农场的老朋友们好", ""});
    LocalData::SetString(PrefKey::UserAuth, "token");
    // Run after the account data is set, so these frames already see the id, the nickname and the
    // token.
    frames(2);
  }
  // Shows the panel and lets one frame pass before the caller reads its texts and sprites. The
  // null check is an EXPECT because ASSERT can't be used in a function that returns a value.
  SettingPanel* Open() {
    auto* p = UICenter::Show<SettingPanel>();
    EXPECT_NE(p, nullptr);
    frames(1);
    return p;
  }
  // The path is relative to the panel's own node. A button that is missing or hidden by a parent
  // fails here with its path instead of being tapped. A failed ASSERT leaves only Tap, so the
  // calling test still runs on.
  void Tap(const std::string& path) {
    eng::Node* n = UICenter::GetPanel("SettingPanel")->node()->find(path);
    ASSERT_NE(n, nullptr) << path;
    ASSERT_TRUE(n->activeInHierarchy()) << path;
    tap(n);
  }
  // A reference to the live list, which grows with each opened address. Tests therefore note its
  // size first and index from there.
  const std::vector<std::string>& Opened() { return app().urls().recorded(); }
};

TEST_F(Settings, ShowsTheIdTheVersionAndANicknameCutToEightCharacters) {
  SettingPanel* p = Open();
  EXPECT_EQ(p->text_id->text(), "ID:10000042");
  EXPECT_EQ(p->text_version->text(), "版本:1.0.0");
  // The nickname has ten characters, so the first eight stay and three dots follow. In UTF-8 it is
  // 30 bytes, so the cut has to count characters, not bytes.
  EXPECT_EQ(p->text_name->text(), "开心农场的老朋友...");
  p->Hide();
  frames(1);
  Player::Get().SetWxInfo(WxInfoBean{"八个字的名字正好", ""});
  // The new nickname is picked up by showing the panel again. The old pointer is read afterwards,
  // so this relies on Show bringing back the same panel object.
  Open();
  EXPECT_EQ(p->text_name->text(), "八个字的名字正好") << "eight characters stay whole";
}

TEST_F(Settings, TheSoundButtonTogglesTheMuteAndItsIconTwiceBackToTheStart) {
  SettingPanel* p = Open();
  // The starting state is read, not assumed, so both directions are covered. Starting unmuted, the
  // icon goes sfx_on, sfx_off, sfx_on.
  bool first = ZBSound2D::Mute();
  std::string icon = p->img_sfx->sprite();
  EXPECT_EQ(icon, first ? "sfx_off" : "sfx_on");
  Tap("Bg/btn_sfx");
  EXPECT_EQ(ZBSound2D::Mute(), !first);
  EXPECT_EQ(p->img_sfx->sprite(), first ? "sfx_on" : "sfx_off");
  Tap("Bg/btn_sfx");
  EXPECT_EQ(ZBSound2D::Mute(), first);
  EXPECT_EQ(p->img_sfx->sprite(), icon);
}

TEST_F(Settings, LogoutClosesEverythingAndReturnsToTheLoginPanel) {
  Open();
  Tap("Bg/btn_logout");
  frames(2);
  EXPECT_TRUE(UICenter::GetPanel("LoginPanel")->node()->activeSelf());
  // Closing deactivates the panel and keeps it registered, so it can still be looked up by name
  // here.
  EXPECT_FALSE(UICenter::GetPanel("SettingPanel")->node()->activeSelf());
  EXPECT_EQ(LocalData::GetString(PrefKey::UserAuth), "");
}

TEST_F(Settings, PrivacyTermsAndContactOpenTheirAddresses) {
  Open();
  const auto& meta = Context::current().settings().meta;
  // Counted from here, so addresses recorded earlier don't matter.
  size_t before = Opened().size();
  Tap("Bg/btn_t");
  Tap("Bg/btn_p");
  Tap("Bg/btn_c");
  // Must be an ASSERT, because the lines below index the three new entries.
  ASSERT_EQ(Opened().size(), before + 3);
  EXPECT_EQ(Opened()[before], meta.at("PRIVACY")) << "btn_t is the privacy page";
  EXPECT_EQ(Opened()[before + 1], meta.at("TERMS"));
  // In the subject the space becomes %20, and in the body each line end becomes %0D%0A, while the
  // colons stay as they are.
  EXPECT_EQ(Opened()[before + 2], "mailto:" + meta.at("EMAIL") + "?subject=Hello%20" +
                                      "%E5%BC%80%E5%BF%83%E5%86%9C%E5%9C%BA" +
                                      "&body=Device:Desktop%0D%0ASystem:1.0.0%0D%0A");
}

TEST_F(Settings, EachLinkSaysWhatItOpensOrThatNothingCan) {
  Open();
  const auto& meta = Context::current().settings().meta;
  struct Case {
    const char* button;
    std::string toast;
  } cases[] = {{"Bg/btn_t", "正在打开隐私政策…"}, {"Bg/btn_p", "正在打开用户协议…"},
               {"Bg/btn_c", "正在打开邮件：" + meta.at("EMAIL")}};
  for (const Case& c : cases) {
    Tap(c.button);
    EXPECT_EQ(toastText(), c.toast) << c.button;
    run(1.6);
  }
  // Nothing to open them with: the toast says so, and where to write.
  SettingPanel::SayOpened(eng::Error{"no browser"}, "正在打开隐私政策…");
  // The message replaces both the "opening" text passed in and the error's own "no browser".
  EXPECT_EQ(toastText(), "没有可以打开网页的浏览器");
}

// An address needs exactly one @ and may hold neither a question mark nor a line break; otherwise
// the result is empty. In subject and body, characters with a meaning in the query are escaped, so
// "50% ?#=" becomes "50%25%20%3F%23%3D", while @ and the colon stay.
TEST(SettingPanelAddress, TheContactAddressEscapesWhatCouldEndAValueOrAddAHeader) {
  struct Case {
    const char* email;
    const char* subject;
    const char* body;
    const char* want;
  } cases[] = {
      {"help@example.com", "Hello 农场", "Device:X\r\nSystem:1\r\n",
       "mailto:help@example.com?subject=Hello%20%E5%86%9C%E5%9C%BA&body=Device:X%0D%0ASystem:1%0D%0A"},
      {"a.b+c@x-y.cn", "a&cc=evil@x.com", "50% ?#=",
       "mailto:a.b+c@x-y.cn?subject=a%26cc%3Devil@x.com&body=50%25%20%3F%23%3D"},
      {"no-at-sign", "s", "b", ""},
      {"a@b@c", "s", "b", ""},
      {"me@x.com?cc=evil@y.com", "s", "b", ""},
      {"me@x.com\r\nBcc:evil", "s", "b", ""},
      {"", "s", "b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email);
    EXPECT_EQ(SettingPanel::ContactAddress(c.email, c.subject, c.body), c.want);
  }
}

TEST_F(Settings, TheOpenerTakesOnlyItsSchemesAndRefusesTheRest) {
  struct Case {
    const char* url;
    bool web;  // offered as a page (http, https) or as the contact (mailto)
    bool opened;
  } cases[] = {
      {"https://example.com/privacy.html", true, true},
      {"http://127.0.0.1:8080/pages/terms.html", true, true},
      {"file:///etc/passwd", true, false},
      {"javascript:alert(1)", true, false},
      {"JavaScript:alert(1)", true, false},
      {"mailto:a@b.cn", true, false},
      {"https://x/\";id;\"", true, true},  // one argument, no shell: quotes are just characters
      {"https://x/a b", true, false},
      {"mailto:a@b.cn?subject=x", false, true},
      {"https://example.com/", false, false},
      {"file:///tmp/x", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    size_t before = Opened().size();
    eng::Status s = c.web ? SettingPanel::Open(c.url, {"http", "https"}) : SettingPanel::Open(c.url, {"mailto"});
    EXPECT_EQ(bool(s), c.opened);
    // A refused address must leave no trace in the list. The ASSERT also guards the back() call
    // below.
    ASSERT_EQ(Opened().size(), before + (c.opened ? 1 : 0));
    if (c.opened) {
      // An accepted address is passed on unchanged, quotes included.
      EXPECT_EQ(Opened().back(), c.url);
    }
  }
}

}  // namespace
}  // namespace farm
