/*
 * Checks the constants that depend on build, device and package variant: the channel name cut from
 * a raw value, the device id kept in local data, and the addresses and keys taken from the
 * settings. The fixture tests run inside an accounttest::Game and compare against that game's own
 * settings, so they hold for whichever variant is configured.
 */
#include <gtest/gtest.h>

#include "client/account/game_const.h"
#include "client/core/local_data.h"
#include "engine/scene/node.h"
#include "tests/client/account/fixture.h"

using farm::AndroidMultipleChannelManager;
using farm::GameConst;
using farm::Platform;

namespace {

TEST(ChannelNameTest, TheChannelIsTheTextAfterTheFirstUnderscore) {
  struct Case {
    std::optional<std::string> value;
    const char* expected;
  };
  // The name ends at a second underscore, so "a_huawei_b" gives "huawei". No underscore or no
  // value falls back to "ocean", but "x_" does have a part after the underscore, and that empty
  // part is returned as it is.
  const Case cases[] = {
      {"dev_ocean", "ocean"}, {"a_huawei_b", "huawei"}, {"plain", "ocean"}, {std::nullopt, "ocean"}, {"x_", ""},
  };
  for (auto& c : cases) EXPECT_EQ(AndroidMultipleChannelManager::ChannelNameOf(c.value), c.expected) << c.value.value_or("null");
}

struct GameConstTest : ::testing::Test {
  accounttest::Game game;
};

TEST_F(GameConstTest, OffAndroidTheDesktopKeepsOneMadeUpDeviceIdAndNoAttributionId) {
  std::string first = Platform::UDID();
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(Platform::UDID(), first);
  EXPECT_EQ(farm::LocalData::GetString(farm::PrefKey::UserUDID, ""), first);
  EXPECT_EQ(Platform::AppflyersID(), "Editor");
  EXPECT_EQ(AndroidMultipleChannelManager::GetChannelName(), "ocean");
  EXPECT_EQ(Platform::BoundleID(), game.context().settings().current().bundle_id);
}

TEST_F(GameConstTest, AStoredDeviceIdThatIsNotADecimalIdIsReplacedBeforeItIsSent) {
  // The 20 MiB value consists of digits alone, so a check of the characters would accept it; its
  // length is what rules it out.
  for (std::string bad : {std::string("123\r\nX-Injected: 1"), std::string(20 << 20, '7'), std::string("abc")}) {
    farm::LocalData::SetString(farm::PrefKey::UserUDID, bad);
    std::string id = Platform::UDID();
    EXPECT_FALSE(id.empty());
    // Twenty digits are enough for the largest unsigned 64-bit number, 18446744073709551615.
    EXPECT_LE(id.size(), 20u);
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id.substr(0, 40);
    EXPECT_EQ(farm::LocalData::GetString(farm::PrefKey::UserUDID, ""), id);
  }
}

TEST_F(GameConstTest, VariantValuesComeFromTheSettingsAndAMissingMetaKeyIsNull) {
  EXPECT_EQ(GameConst::AdminKey(), game.context().settings().current().admin_key);
  EXPECT_EQ(GameConst::TermsUrl(), game.context().settings().meta.at("TERMS"));
  EXPECT_EQ(AndroidMultipleChannelManager::GetParams("NO_SUCH_KEY"), std::nullopt);
  EXPECT_EQ(GameConst::ServerUrl(), game.context().serverUrl);
  // With the context's address cleared, the test server from the settings takes over.
  game.context().serverUrl.clear();
  EXPECT_EQ(GameConst::ServerUrl(), game.context().settings().server_url_test);
}

TEST_F(GameConstTest, MulPackageAttrShowsOnlyTheChildOfThisVariant) {
  eng::Node* root = game.app().world().createRoot("Variants");
  for (const char* name : {"1", "2", "3"}) root->createChild(name);
  root->addComponent<farm::MulPackageAttr>();
  const int num = GameConst::packageNum();
  // Comparing with num instead of a fixed child keeps the check valid for each of the three
  // variants.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(root->find(std::to_string(i))->activeSelf(), i == num) << i;

  farm::MulPackageScript script;
  EXPECT_EQ(script.GetAdminKey(), "") << "no records";
  // The record of package 9 comes first, so taking the first record instead of the matching one
  // would fail here.
  script.mulRes = {{9, "http://other/"}, {num, "http://mine/"}};
  EXPECT_EQ(script.GetAdminUrl(), "http://mine/");
  EXPECT_EQ(script.GetAdminSecret(), game.context().settings().current().admin_secret);
}

}  // namespace
