/*
 * Loads hand-written configuration answers through GConfig::InitConfig and reads them back through
 * the static lookups. GConfig holds one shared state that a later load updates in place, so
 * several tests load twice to tell what is replaced from what survives. fullConfig() is the
 * well-formed base; tests remove or replace single members of it before loading.
 */
#include <gtest/gtest.h>

#include "client/account/gconfig.h"
#include "client/core/debuger.h"
#include "engine/base/log.h"
#include "tests/client/account/fixture.h"

using farm::GConfig;
using eng::Json;

namespace {

// The id sits at custom, X, first element; the unit lookups are expected to return exactly that
// string.
Json adUnit(const char* id) { return Json{{"custom", {{"X", Json::array({id})}}}}; }

// The numbers are chosen so that mix-ups show. The wheel items carry orders 9 and 8 while their
// positions are 1 and 2, and the redeem limits exist for days 1 and 3 with a gap at day 2. There
// is no custom_invite, which the invite tests rely on.
Json fullConfig() {
  return Json{{"configs",
               {{"land", {{"cd", {60, 120, 180}}, {"grow_cd", {1.5, 2.5, 3.5}}}},
                {"wheel",
                 {{"items", Json::array({{{"order", 9}, {"type", "cash"}, {"amount", 0.3}},
                                         {{"order", 8}, {"type", "chips"}, {"amount", 2}}})},
                  {"cash", Json::array({{{"target", 10}, {"cash", 0.5}}, {{"target", 30}, {"cash", 1}}})}}},
                {"order_wheel", Json::array({{{"order", 1}, {"type", "chips"}, {"amount", 1}},
                                             {{"order", 2}, {"type", "cash"}, {"amount", 0.2}}})},
                {"ad_unit", {{"video", adUnit("v1")}, {"inter", adUnit("i1")}, {"native", adUnit("n1")},
                             {"full", adUnit("f1")}, {"banner", adUnit("b1")}}},
                {"cash",
                 {{"condition", {{"day_1", Json::array({{{"order", 5}, {"type", "ad"}, {"amount", 3}}})},
                                 {"day_3", Json::array({{{"order", 6}, {"type", "ad"}, {"amount", 9}}})}}},
                  {"list", Json::array({{{"order", 5}, {"chips", 3000}, {"cash", 0.3}},
                                        {{"order", 6}, {"chips", 9000}, {"cash", 1}}})}}},
                {"other_limit", {{"daily_ad", 50}}}}}};
}

struct GConfigTest : ::testing::Test {
  accounttest::Game game;
};

TEST_F(GConfigTest, LookupsOfAFullConfigurationFindTheirRecordsAndRefuseWhatIsOutside) {
  GConfig::InitConfig(fullConfig());
  // Land indexes start at 0, so index 2 is the third of 60, 120 and 180.
  EXPECT_EQ(GConfig::GetLandCD(2), 180);
  EXPECT_FLOAT_EQ(GConfig::GetLandGrow(0), 1.5f);
  EXPECT_EQ(GConfig::AdLimit(), 50);
  EXPECT_EQ(GConfig::RewardUnitID(), "v1");
  EXPECT_EQ(GConfig::BannerUnitID(), "b1");

  struct Case {
    const char* what;
    bool found;
  };
  // The lookups run while this table is being built, so it has to come after InitConfig. The bases
  // differ: land plots and wheel cash targets count from 0, wheel items and draw prizes from 1.
  // That is why position 0 is refused for the wheel but target index 1 is the second entry, 30.
  // Redeem tiers and limits are found by their order value, not by position.
  const Case cases[] = {
      {"land cd -1", GConfig::GetLandCD(-1) == 0 && !GConfig::HasLand(-1)},
      {"land cd 3 (past the end)", GConfig::GetLandCD(3) == 0 && !GConfig::HasLand(3)},
      {"wheel position 1 is the first item, not order 1", GConfig::GetWheelConfig(1)->order == 9},
      {"wheel position 3", GConfig::GetWheelConfig(3) == nullptr},
      {"wheel position 0", GConfig::GetWheelConfig(0) == nullptr},
      {"cash target 1", GConfig::GetWheelCashConfig(1)->target == 30},
      {"cash target 2", GConfig::GetWheelCashConfig(2) == nullptr},
      {"draw prize 0", GConfig::GetOWConfigByOrder(0) == nullptr},
      {"draw prize count", GConfig::GetOWConfigByOrder(2)->type == "cash"},
      {"draw prize count + 1", GConfig::GetOWConfigByOrder(3) == nullptr},
      {"limits of day 3 under day_3", GConfig::GetRedeemLimitConfig(3)->at(0).amount == 9},
      {"no limits for day 2", GConfig::GetRedeemLimitConfig(2) == nullptr},
      {"tier by its order", GConfig::GetItemByOrder(6)->chips == 9000},
      {"no tier 7", GConfig::GetItemByOrder(7) == nullptr},
      {"limit by day and order", GConfig::GetLimitByOrder(1, 5)->amount == 3},
      {"no limit for that order", GConfig::GetLimitByOrder(1, 6) == nullptr},
      {"no invite config without custom_invite", GConfig::GetInviteConfig() == nullptr},
  };
  for (auto& c : cases) EXPECT_TRUE(c.found) << c.what;
}

TEST_F(GConfigTest, DailyAdLimitFollowsOtherLimitAndAnEmptyOneMeans188) {
  struct Case {
    const char* what;
    Json otherLimit;  // null: member absent
    int before;
    int expected;
  };
  const Case cases[] = {
      {"absent keeps the limit", nullptr, 7, 7},
      {"empty object gives 188", Json::object(), 7, 188},
      {"a value is taken", {{"daily_ad", 20}}, 7, 20},
  };
  for (auto& c : cases) {
    // The old limit is written straight into the shared state. 7 differs from 188, from 20 and
    // from the 50 in fullConfig(), so the result shows which source it came from.
    GConfig::Get().daily_ad_limit = c.before;
    Json config = fullConfig();
    // fullConfig() brings its own limit of 50, which would otherwise be read in the "absent" case.
    config["configs"].erase("other_limit");
    if (!c.otherLimit.is_null()) config["configs"]["other_limit"] = c.otherLimit;
    GConfig::InitConfig(config);
    EXPECT_EQ(GConfig::AdLimit(), c.expected) << c.what;
  }
}

TEST_F(GConfigTest, AMalformedAdUnitKeepsTheIdsReadBeforeItAndTheOldOnesAfter) {
  GConfig::InitConfig(fullConfig());
  Json config = fullConfig();
  // The native unit has no "custom" member, while the full and banner units after it are well
  // formed. Their new ids f2 and b2 are still not taken: reading stops at the first bad unit, so
  // v2 and i2 are new and n1, f1 and b1 remain from the first load.
  config["configs"]["ad_unit"] = {{"video", adUnit("v2")}, {"inter", adUnit("i2")},
                                  {"native", {{"other", 1}}}, {"full", adUnit("f2")}, {"banner", adUnit("b2")}};
  farm::Debuger::SetEnableLog(true);
  eng::LogCapture log;
  GConfig::InitConfig(config);
  EXPECT_EQ(GConfig::RewardUnitID(), "v2");
  EXPECT_EQ(GConfig::InterUnitID(), "i2");
  EXPECT_EQ(GConfig::NativeUnitID(), "n1");
  EXPECT_EQ(GConfig::FullUnitID(), "f1");
  EXPECT_EQ(GConfig::BannerUnitID(), "b1");
  EXPECT_TRUE(log.contains("广告配置报错:"));
}

TEST_F(GConfigTest, AShortOrMalformedConfigurationLeavesEmptyLookupsInsteadOfCrashing) {
  // From nothing at all to members of the wrong type: a string where a list belongs, a list where
  // an object belongs, a plain number for "cash", and timer lists that mix a valid number with
  // text and null.
  const Json answers[] = {
      Json::object(),
      Json{{"configs", nullptr}},
      Json{{"configs", {{"land", {{"cd", "abc"}}}, {"wheel", Json::array()}, {"order_wheel", {{"x", 1}}},
                        {"cash", 5}, {"ad_unit", Json::array()}}}},
      Json{{"configs", {{"land", {{"cd", {1, "x", nullptr}}, {"grow_cd", {true}}}}}}},
  };
  for (const Json& a : answers) {
    // The answers are loaded one over the other without a reset in between, so a lookup must also
    // come out empty after the previous bad answer.
    GConfig::InitConfig(a);
    EXPECT_EQ(GConfig::GetWheelConfig(1), nullptr) << a;
    EXPECT_EQ(GConfig::GetOWConfigByOrder(1), nullptr) << a;
    EXPECT_EQ(GConfig::GetRedeemLimitConfig(1), nullptr) << a;
    EXPECT_EQ(GConfig::GetItemByOrder(1), nullptr) << a;
    EXPECT_TRUE(GConfig::GetWheelCashConfig().empty()) << a;
    // Index 8 lies past the end of all the timer lists above; what the mixed list yields for its
    // own indexes is not pinned down here.
    EXPECT_EQ(GConfig::GetLandCD(8), 0) << a;
  }
}

TEST_F(GConfigTest, ACustomInviteIsKeptWhenALaterConfigurationLacksIt) {
  Json config = fullConfig();
  config["configs"]["custom_invite"] = {{"redeem", {{"1", 0.3}}}, {"cash_rate", 2}};
  GConfig::InitConfig(config);
  ASSERT_NE(GConfig::GetInviteConfig(), nullptr);
  // This load has no custom_invite. Unlike a missing wheel or cash list, which leaves those
  // lookups empty, the invite record of the earlier load has to stay.
  GConfig::InitConfig(fullConfig());
  ASSERT_NE(GConfig::GetInviteConfig(), nullptr);
  // The rate is stored as a float, hence the comparison with 0.3f and not with the double from the
  // JSON.
  EXPECT_FLOAT_EQ(*GConfig::GetInviteConfig()->redeem.find("1"), 0.3f);
}

}  // namespace
