// The redemption panels in their real prefabs: the tier buttons drawn from the player's counts
// and the configuration, the progress reward's countdown and bar, and the history rows.
#include <gtest/gtest.h>

#include <string>

#include "client/account/gconfig.h"
#include "client/account/player.h"
#include "client/core/utils/utils.h"
#include "client/play/register_play.h"
#include "client/redeem/redeem_history_panel.h"
#include "client/redeem/redeem_panel.h"
#include "client/redeem/redeem_reward_panel.h"
#include "client/redeem/redeem_service.h"
#include "client/rewards/top_menu_bar.h"
#include "engine/scene/node.h"
#include "engine/ui/image.h"
#include "engine/ui/table_view.h"
#include "engine/ui/text.h"
#include "tests/client/ads/ads_fixture.h"

namespace farm::testing {
namespace {

// The scene handed to AdsTest by the fixture's constructor: the prefabs to have at hand, and a
// callback that registers the rewards, play and redeem components.
AdsScene redeemScene() {
  AdsScene scene;
  scene.prefabs = {"Panels/RedeemPanel", "Panels/RedeemRewardPanel", "Panels/RedeemHistoryPanel", "Panels/HelpPanel"};
  scene.registerComponents = [](eng::ComponentRegistry& r) {
    registerRewardsComponents(r);
    registerPlayComponents(r);
    registerRedeemComponents(r);
  };
  return scene;
}

// The panels read their data from the GConfig and Player singletons. The constructor fills in the
// configuration and the balance, and a test then sets the counts before it shows a panel.
class RedeemPanels : public AdsTest {
 protected:
  RedeemPanels() : AdsTest(false, redeemScene()) {
    RedeemConfigBean config;
    // Each tier is its id, its price in chips and its amount in yuan, at 10000 chips to the yuan:
    // 3000 chips make 0.3 yuan.
    config.list = {{1, 3000, 0.3f}, {2, 10000, 1}, {190, 1000, 0.1f}};
    // Limits are kept per day and tier. Day 3 leaves out tier 190 and asks 5 of tier 1 where day 1
    // asks 0, so a test can tell which day was read.
    config.condition.entries = {{"day_1", {{1, "ad", 0}, {2, "ad", 10}, {190, "ad", 0}}},
                                {"day_3", {{1, "ad", 5}, {2, "ad", 20}}}};
    GConfig::Get().redeemConfig = config;
    BalanceBean balance;
    balance.chips = 12345;
    Player::Get().SetBalance(balance);
    frames(2);
  }
  // Each entry pairs a tier id with the times it can still be redeemed today. The whole record is
  // replaced, so nothing from an earlier call remains.
  void SetCounts(std::vector<std::pair<std::string, int>> entries, int day_count = 1) {
    RedeemInfoBean info;
    info.count.entries = std::move(entries);
    info.day_count = day_count;
    Player::Get().SetRedeemInfo(info);
  }
  std::string text(const std::string& path) {
    eng::Node* n = find(path);
    eng::Text* t = n ? n->getComponent<eng::Text>() : nullptr;
    return t ? t->text() : "<none>";
  }
  // A node under a hidden parent counts as hidden, and so does a path that does not exist.
  bool shown(const std::string& path) {
    eng::Node* n = find(path);
    return n && n->activeInHierarchy();
  }
  std::string sprite(const std::string& path) {
    eng::Node* n = find(path);
    eng::Image* i = n ? n->getComponent<eng::Image>() : nullptr;
    return i ? i->sprite() : "<none>";
  }
};

TEST_F(RedeemPanels, TheTiersAreDrawnFromTheCountsWithTheFirstSelected) {
  // The buttons do not follow this order. Tier 2 has one left and comes first; tier 1 is used up
  // and goes last with its "tom" mark; tier 190 also has 0 but shows neither mark and stays ahead
  // of tier 1.
  SetCounts({{"2", 1}, {"1", 0}, {"190", 0}});
  auto* panel = UICenter::Show<RedeemPanel>();
  ASSERT_NE(panel, nullptr);
  frames(2);
  EXPECT_EQ(text("RedeemPanel/Bg/top/text_rb"), "12345");
  // 12345 chips are 1.2345 yuan, shown with two decimals.
  EXPECT_EQ(text("RedeemPanel/Bg/top/text_rmb"), "≈1.23元");
  const std::string t = "RedeemPanel/Bg/tiers/";
  struct Row {
    const char* item;
    const char* amount;
    bool left, tom;
    const char* sprite;
  } rows[] = {{"item1", "1元", true, false, "redeem_tier_on"},
              {"item2", "0.1元", false, false, "redeem_tier"},
              {"item3", "0.3元", false, true, "redeem_tier"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.item);
    EXPECT_TRUE(shown(t + r.item));
    EXPECT_EQ(text(t + r.item + "/text_amount"), r.amount);
    EXPECT_EQ(shown(t + r.item + "/left"), r.left);
    EXPECT_EQ(shown(t + r.item + "/tom"), r.tom);
    EXPECT_EQ(sprite(t + r.item), r.sprite);
  }
  EXPECT_EQ(text(t + "item1/left/Text"), "今日剩余1次");
  for (const char* hidden : {"item4", "item5", "item6"}) EXPECT_FALSE(shown(t + hidden)) << hidden;
  ASSERT_NE(panel->select, nullptr);
  // The order is the tier's id, not its position: the first button holds tier 2.
  EXPECT_EQ(panel->select->order, 2);
  // The guide of step 4 shows: not done yet and more than 3000 chips.
  EXPECT_TRUE(shown("RedeemPanel/Bg/guide"));
  // Its fingertip is on the redeem button, and the hand leaves the history link below uncovered.
  {
    eng::Node* hand = find("RedeemPanel/Bg/guide");
    ASSERT_NE(hand, nullptr);
    eng::Rect r = hand->worldRect();
    // The pivot is a fraction of the node's size, so scaling it by width and height gives the
    // fingertip's point in world coordinates.
    eng::Vec2 tip{r.x + hand->pivot().x * r.w, r.y + hand->pivot().y * r.h};
    EXPECT_TRUE(find("RedeemPanel/Bg/btn_redeem")->worldRect().contains(tip));
    eng::Rect history = find("RedeemPanel/Bg/btn_history")->worldRect();
    // The overlap's area is zero as soon as either side is, so rectangles that merely touch still
    // pass.
    EXPECT_EQ(r.intersect(history).w * r.intersect(history).h, 0.f) << "the guide hand covers 查看提现记录";
  }

  // Picking another tier moves the selection.
  tap(panel->itemList[2]->node());
  // The third button holds tier 1, the used-up one, and it can still be selected.
  EXPECT_EQ(panel->select->order, 1);
  EXPECT_EQ(sprite(t + "item1"), "redeem_tier");
  EXPECT_EQ(sprite(t + "item3"), "redeem_tier_on");
}

TEST_F(RedeemPanels, ATierTheConfigurationDoesNotDescribeIsNotRedeemable) {
  // Day 5 reads day 3's limits, which do not name tier 190; tier 9 is not configured at all.
  SetCounts({{"190", 1}, {"9", 1}, {"1", 1}}, 5);
  auto* panel = UICenter::Show<RedeemPanel>();
  ASSERT_NE(panel, nullptr);
  frames(1);
  // The list has one item per button, not per count: three tiers are set here and there are still
  // six.
  ASSERT_EQ(panel->itemList.size(), 6u);
  EXPECT_FALSE(panel->itemList[0]->canRedeem);  // 190: no limit for the day
  EXPECT_FALSE(panel->itemList[1]->canRedeem);  // 9: no tier
  EXPECT_EQ(text("RedeemPanel/Bg/tiers/item2/text_amount"), "--元");
  EXPECT_TRUE(shown("RedeemPanel/Bg/tiers/item2/tom"));
  EXPECT_TRUE(panel->itemList[2]->canRedeem);
  ASSERT_TRUE(panel->itemList[2]->limit);
  // Day 1 would give 0 here, so the 5 shows that day 3 was used.
  EXPECT_EQ(panel->itemList[2]->limit->amount, 5);  // day 3's limit
}

TEST_F(RedeemPanels, MoreTiersThanButtonsListOnlyWhatFits) {
  // Eight counts for six buttons. Tiers 191 to 195 are not configured, yet those that fit still
  // take a button.
  SetCounts({{"1", 1}, {"2", 1}, {"190", 1}, {"191", 1}, {"192", 1}, {"193", 1}, {"194", 1}, {"195", 1}});
  auto* panel = UICenter::Show<RedeemPanel>();
  ASSERT_NE(panel, nullptr);
  frames(1);
  for (int i = 1; i <= 6; ++i) EXPECT_TRUE(shown("RedeemPanel/Bg/tiers/item" + std::to_string(i)));
  EXPECT_EQ(panel->select->order, 1);
}

TEST_F(RedeemPanels, TheProgressRewardCountsDownItsHalfHourAndShowsTheBar) {
  SetCounts({{"1", 1}});
  auto* panel = UICenter::Show<RedeemRewardPanel>();
  ASSERT_NE(panel, nullptr);
  // The arguments are the next amount in yuan, the progress and the goal. The time text is already
  // set when Init returns, before any frame has run.
  panel->Init(1, 5000, 20000);
  EXPECT_EQ(text("RedeemRewardPanel/Bg/text_time"), "剩余领取时间 <color=#FFB300>30:00</color>");
  // The first frame takes off a second at once; after that it takes sixty frames, one second, for
  // the next.
  frames(1);
  EXPECT_EQ(text("RedeemRewardPanel/Bg/text_time"), "剩余领取时间 <color=#FFB300>29:59</color>");
  for (int i = 0; i < 60; ++i) frames(1);
  EXPECT_EQ(text("RedeemRewardPanel/Bg/text_time"), "剩余领取时间 <color=#FFB300>29:58</color>");
  EXPECT_EQ(text("RedeemRewardPanel/Bg/text_next"), "<color=#FF5400>1元</color>提现进度");
  EXPECT_EQ(text("RedeemRewardPanel/Bg/text_bar"), "5000/20000");
  // 5000 of 20000 fills a quarter of the bar.
  EXPECT_FLOAT_EQ(find("RedeemRewardPanel/Bg/bar")->getComponent<eng::Image>()->fillAmount(), 0.25f);
  // One tick a pass: whole seconds until the window is over.
  for (int i = 0; i < 1796 && shown("RedeemRewardPanel"); ++i) app().frame(1.0);
  // 29:58 is 1798 s, and 1796 passes of one second leave 2. The loop stops early if the panel
  // closes too soon, which this line then reports.
  EXPECT_TRUE(shown("RedeemRewardPanel"));
  EXPECT_EQ(text("RedeemRewardPanel/Bg/text_time"), "剩余领取时间 <color=#FFB300>00:02</color>");
  app().frame(1.0);
  app().frame(1.0);
  frames(30);  // the close animation
  EXPECT_FALSE(shown("RedeemRewardPanel"));
}

TEST_F(RedeemPanels, TheHistoryShowsTheLastFetchOrItsEmptyPicture) {
  // With a zero offset the times print in UTC, so the expected texts hold in any time zone.
  Utils::SetLocalOffsetForTests(0);
  // The list is shared by the whole process. Emptying it stands for a history that has not been
  // fetched yet.
  RedeemService::list().reset();
  ASSERT_NE(UICenter::Show<RedeemHistoryPanel>(), nullptr);
  frames(2);
  EXPECT_TRUE(shown("RedeemHistoryPanel/Bg/img_empty"));
  EXPECT_FALSE(shown("RedeemHistoryPanel/Bg/list/Table View Content/row0"));
  // The panel is closed and shown again so that it draws its rows from the new list.
  UICenter::Get<RedeemHistoryPanel>()->Hide();
  frames(2);

  // Status 1 shows as under way and 3 as paid. The last field is a time in Unix seconds, so 0
  // prints as the start of 1970.
  RedeemService::list() = std::vector<RedeemHistoryBean>{{2, 1, 0.35f, 3500, 0}, {1, 3, 0.3f, 3000, 1766534400}};
  ASSERT_NE(UICenter::Show<RedeemHistoryPanel>(), nullptr);
  frames(2);
  EXPECT_FALSE(shown("RedeemHistoryPanel/Bg/img_empty"));
  const std::string row = "RedeemHistoryPanel/Bg/list/Table View Content/row";
  // 0.35 rounds up to 0.4. As a float it lies just below 0.35, so plain one-decimal formatting
  // would print 0.3.
  EXPECT_EQ(text(row + "0/text_amount"), "0.4元");
  EXPECT_EQ(text(row + "0/text_time"), "1970-01-01 00:00:00");
  EXPECT_EQ(text(row + "0/text_desc"), "提现中");
  EXPECT_EQ(text(row + "1/text_amount"), "0.3元");
  EXPECT_EQ(text(row + "1/text_time"), "2025-12-24 00:00:00");
  EXPECT_EQ(text(row + "1/text_desc"), "已到账");
  auto* table = find("RedeemHistoryPanel/Bg/list")->getComponent<eng::TableView>();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rowCount(), 2);
  EXPECT_FLOAT_EQ(table->rowSize(1), 157 + 10);  // the row and the spacing
  // The offset is global, so the override is removed for the tests that follow.
  Utils::SetLocalOffsetForTests(std::nullopt);
}

}  // namespace
}  // namespace farm::testing
