// The bubbles, the online reward and the delivery order in the real main scene, against the
// in-process stand-in game server: what shows when, what a claim credits and what a refusal
// leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "client/account/gconfig.h"
#include "client/account/player.h"
#include "client/core/event_center.h"
#include "client/core/local_data.h"
#include "client/farm/bubble_controller.h"
#include "client/farm/online_controller.h"
#include "client/farm/order_controller.h"
#include "client/net/api.h"
#include "client/net/ad_report.h"
#include "client/play/order_attr.h"
#include "client/play/red_bag_panel.h"
#include "client/play/spin_reward_panel.h"
#include "client/rewards/top_menu_bar.h"
#include "client/ui/message_panel.h"
#include "client/ui/ui_center.h"
#include "engine/anim/skeleton.h"
#include "engine/scene/node.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "tests/support/game_test.h"

namespace farm {
namespace {

// The main scene past login, against fresh stand-in servers.
class SmallRewards : public testing::GameTest {
 protected:
  // Login, player state and controllers are set up in this order because the top bar's Init comes
  // last, once the player data is stored. A constructor can't hold ASSERT, so the controllers are
  // checked with EXPECT and a missing one fails the test without stopping it. None of the three
  // controllers is started here: tests that need the timers call Init themselves, which sets
  // second 0.
  SmallRewards() : GameTest(testing::MainScene(testing::ServerScope::PerTest)) {
    if (eng::Node* login = app().world().findByName("LoginPanel")) login->setActive(false);
    GConfig::Get().daily_ad_limit = 100;
    // Kept for the ledger queries, which ask the server for this user's rows.
    userId = guestLogin();
    // The player state of that login, as the client holds it.
    eng::Json state = servers().controlGet("player?user=" + userId);
    Player::OnLoinSuccess(FromJson<LoginInfoBean>(state));
    bubbles = app().world().findFirst<BubbleController>();
    online = app().world().findFirst<OnlineController>();
    order = app().world().findFirst<OrderController>();
    EXPECT_TRUE(bubbles && online && order);
    if (auto* bar = TopMenuBar::Instance()) bar->Init();
  }
  // Arms a special answer for one server path. With count 1 the next call to that path uses it up,
  // and the one after is answered normally, so a test can refuse a claim and then repeat it.
  void Fault(const eng::Json& f) { servers().controlPost("fault", f); }
  // Gives "" both when the panel doesn't exist and when it is hidden, so text left in a closed
  // panel is never taken for a current message.
  std::string Message() {
    auto* m = UICenter::Get<MessagePanel>();
    return m && m->node()->activeSelf() ? m->text_content->text() : "";
  }
  // Counts what the server booked, independently of what the client shows. A claim sent twice or a
  // refused one that was still credited shows up here. The comparison binds before +=, so each
  // matching row adds 1.
  int LedgerRows(const std::string& reason) {
    int n = 0;
    eng::Json ledger = servers().controlGet("ledger?user=" + userId);
    for (const auto& row : ledger["rows"]) n += row["reason"] == reason;
    return n;
  }
  // The placeholder for a missing spine equals neither "1" nor "2", so a comparison fails with a
  // readable text instead of dereferencing null.
  std::string Track() { return online->spine.get() ? online->spine->currentAnimation() : "<no spine>"; }

  std::string userId;
  // The three controllers belong to the scene; these are plain pointers to them, valid while the
  // scene is loaded.
  BubbleController* bubbles = nullptr;
  OnlineController* online = nullptr;
  OrderController* order = nullptr;
};

// --- bubbles ---

TEST_F(SmallRewards, BubblesShowSixSecondsAfterTheLastOneOnAlternateSidesRightFirst) {
  bubbles->Init();
  // 5.9 s is just short of the six-second wait; the 0.15 s that follow bring it to 6.05 s.
  run(5.9);
  EXPECT_FALSE(active("Bubbles/right"));
  EXPECT_FALSE(active("Bubbles/left"));
  run(0.15);
  EXPECT_TRUE(active("Bubbles/right"));
  EXPECT_FALSE(active("Bubbles/left"));
  // Dismissing the offer starts the wait for the other side.
  tap("Bubbles/right");
  ASSERT_TRUE(panelOpen("RedBagPanel"));
  EXPECT_FALSE(active("Bubbles/right"));
  // The offer stays open for 2.6 s to show that the next wait counts from closing it. Had it
  // counted from the tap, 2.6 + 5.8 = 8.4 s would already have brought up the left bubble; counted
  // from the close it appears between 5.8 and 6.1 s.
  run(2.6);
  tap("RedBagPanel/Bg/btn_close");
  run(5.8);
  EXPECT_FALSE(active("Bubbles/left"));
  run(0.3);
  EXPECT_TRUE(active("Bubbles/left"));
  EXPECT_FALSE(active("Bubbles/right"));
}

TEST_F(SmallRewards, TheResultShowsTheChipsTheServerAnsweredWhateverTheVideoEarned) {
  // Each row: the last video's revenue, an answer the server gives instead of its own (empty:
  // its own), and the chips the result shows.
  struct Case {
    const char* revenue;
    const char* answer;
    const char* shown;
  } cases[] = {
      {"0.0125", "", "x300"},
      {"1.5E-05", "", "x300"},
      {"0", "", "x300"},
      {"0.5",
       R"({"code":0,"data":{"bubble":{"remain":5,"no_ad_chips":50},"balance":{"chips":1234},"chips":1234}})",
       "x1234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.revenue);
    servers().controlPost("reset", eng::Json::object());
    // The body replaces the server's own answer, while "apply" still lets the claim be booked,
    // which the ledger count at the end relies on. Rows with an empty answer arm nothing.
    if (*c.answer) Fault({{"path", "bubble/claim"}, {"count", 1}, {"body", c.answer}, {"apply", true}});
    // The revenue is text, as the report holds it, so the rows also cover the exponent form and
    // zero. None of them may change the chips shown.
    AdReport::Get().reven = c.revenue;
    bubbles->Init();
    run(6.1);
    // The same controller is started again for each row and the sides alternate, so the row takes
    // whichever bubble is up.
    std::string side = active("Bubbles/right") ? "Bubbles/right" : "Bubbles/left";
    ASSERT_TRUE(active(side));
    tap(side);
    ASSERT_TRUE(panelOpen("RedBagPanel"));
    tap("RedBagPanel/Bg/normal/btn_ad");
    ASSERT_TRUE(pumpUntil([&] { return panelOpen("RedBagRewardPanel"); }, 10));
    EXPECT_EQ(textOf("RedBagRewardPanel/Bg/reward_bg/reward/chips/Text"), c.shown);
    run(1);
    tap("RedBagRewardPanel/Bg/normal_up/btn_get");
    run(2);
    // A result panel left open would satisfy the next row's wait at once and show the previous
    // row's chips, so the test stops here.
    ASSERT_FALSE(panelOpen("RedBagRewardPanel"));
  }
  // One booking for each of the four rows. The count spans the resets between rows and includes
  // the claim whose answer was replaced.
  EXPECT_EQ(LedgerRows("bubble"), 4);
}

TEST_F(SmallRewards, NoBubbleShowsWhenTheDayHasNoneOrTheClaimWasRefused) {
  // None left at Init: a later answer with bubbles does not start them again.
  BubbleBean none;
  // Init reads the remaining count when it runs. Raising it to 5 afterwards must not start the
  // timer, and 13 s is long enough for two waits of six seconds.
  none.remain = 0;
  Player::Get().SetBubbleInfo(none);
  bubbles->Init();
  none.remain = 5;
  Player::Get().SetBubbleInfo(none);
  run(13);
  EXPECT_FALSE(active("Bubbles/right"));
  EXPECT_FALSE(active("Bubbles/left"));

  // A refused claim after the video shows no result and no further bubble.
  bubbles->Init();
  // With 5 remaining at this second Init the bubbles do run, so the silence after the refusal
  // comes from the refusal and not from an empty day.
  run(6.1);
  ASSERT_TRUE(active("Bubbles/right"));
  Fault({{"path", "bubble/claim"}, {"count", 1}, {"code", 3001}});
  tap("Bubbles/right");
  tap("RedBagPanel/Bg/normal/btn_ad");
  ASSERT_TRUE(settle());
  run(13);
  EXPECT_FALSE(panelOpen("RedBagRewardPanel"));
  EXPECT_FALSE(active("Bubbles/right"));
  EXPECT_FALSE(active("Bubbles/left"));
  EXPECT_EQ(LedgerRows("bubble"), 0);
}

TEST_F(SmallRewards, TheBubbleBobsUpThirtyAndBackAndHoldsStillWhileHidden) {
  eng::Node* right = find("Bubbles/right");
  ASSERT_NE(right, nullptr);
  // The resting height is read before the bubble first shows and starts to move.
  float y0 = right->localPosition().y;
  bubbles->Init();
  run(6.1);
  // One bob takes two seconds: up 30 in the first, back in the second. The bubble has already been
  // up for about 0.1 s at this point, hence the tolerance of 3.
  run(1.0);
  EXPECT_NEAR(right->localPosition().y, y0 + 30, 3);
  run(1.0);
  EXPECT_NEAR(right->localPosition().y, y0, 3);
  // Half a second in, the bubble is between its two ends, so any movement while hidden would
  // change the height. That is why the comparison below allows no tolerance beyond float rounding.
  run(0.5);
  right->setActive(false);
  float held = right->localPosition().y;
  run(1);
  EXPECT_FLOAT_EQ(right->localPosition().y, held);
}

// --- the online reward ---

TEST_F(SmallRewards, TheCountdownReadsFromThirtySecondsToOneThenTurnsReady) {
  online->Init();
  // Each row: seconds after Init, then the caption, or "" once the badge is hidden and ready.
  struct Step {
    double at;
    const char* caption;
  } steps[] = {{0, "00:30"}, {1, "00:29"}, {15, "00:15"}, {29, "00:01"}, {30, ""}};
  double now = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    // Runs the difference to the next row and stops 0.02 s past the whole second, so the caption
    // has already changed. For the row at 15, now is 1.02, so it runs 15 - 1.02 + 0.02 = 14 s and
    // ends at 15.02 s.
    run(s.at - now + (s.at > 0 ? 0.02 : 0));
    now = s.at + (s.at > 0 ? 0.02 : 0);
    if (*s.caption) {
      EXPECT_TRUE(active("Online/btn_online/badge"));
      EXPECT_EQ(textOf("Online/btn_online/badge/text_time"), s.caption);
      EXPECT_EQ(Track(), "1");
      EXPECT_TRUE(active("Online/btn_online/ani/1"));
    } else {
      EXPECT_FALSE(active("Online/btn_online/badge"));
      // Track and child node go together: "1" while counting, "2" once the reward can be taken.
      EXPECT_EQ(Track(), "2");
      EXPECT_TRUE(active("Online/btn_online/ani/2"));
      EXPECT_FALSE(active("Online/btn_online/ani/1"));
    }
  }
}

TEST_F(SmallRewards, ATapWithTimeLeftWaitsAndAtZeroTheClaimShowsTheAnnouncedChips) {
  // Read before the claim, since the answer may bring the announcement for the next one.
  int announced = Player::Get().OnlineInfo().next_chips;
  ASSERT_GT(announced, 0);
  online->Init();
  // One second is left here, so the tap is answered with the request to wait. The further second
  // below takes the count past zero.
  run(29.02);
  tap("Online/btn_online");
  EXPECT_EQ(Message(), "请耐心等待倒计时结束，即可领取红包");
  EXPECT_FALSE(panelOpen("SpinRewardPanel"));
  UICenter::Get<MessagePanel>()->Hide();
  run(1);
  // Two taps at once send one claim.
  tap("Online/btn_online");
  tap("Online/btn_online");
  ASSERT_TRUE(settle());
  ASSERT_TRUE(panelOpen("SpinRewardPanel"));
  EXPECT_EQ(textOf("SpinRewardPanel/Bg/text_reward"), "红包劵x" + std::to_string(announced));
  EXPECT_EQ(LedgerRows("online"), 1);
  // Collecting starts the count again.
  run(1);
  tap("SpinRewardPanel/Bg/btn_get");
  EXPECT_EQ(textOf("Online/btn_online/badge/text_time"), "00:30");
  EXPECT_TRUE(active("Online/btn_online/badge"));
}

TEST_F(SmallRewards, ARefusedOnlineClaimShowsNoPrizeAndASlowOneShowsItWhenTheAnswerArrives) {
  online->Init();
  run(30.1);
  Fault({{"path", "online_rp/claim"}, {"count", 1}, {"code", 3002}});
  // The cached balance is compared because it would hold newly answered chips before they are
  // shown.
  int64_t before = Player::Get().BalanceCache().chips;
  tap("Online/btn_online");
  EXPECT_FALSE(panelOpen("SpinRewardPanel")) << "nothing is shown before the answer";
  ASSERT_TRUE(settle());
  EXPECT_FALSE(panelOpen("SpinRewardPanel"));
  EXPECT_EQ(LedgerRows("online"), 0);
  EXPECT_EQ(Player::Get().BalanceCache().chips, before);
  EXPECT_EQ(textOf("Online/btn_online/badge/text_time"), "00:30") << "the count starts again";

  // The refusal restarted the count, so a full thirty seconds must pass again before the second
  // claim.
  run(30.1);
  Fault({{"path", "online_rp/claim"}, {"count", 1}, {"delay_ms", 1500}});
  tap("Online/btn_online");
  // The answer is held back 1.5 s, so half a second after the tap it can't have arrived and the
  // prize must still be closed.
  run(0.5);
  EXPECT_FALSE(panelOpen("SpinRewardPanel"));
  ASSERT_TRUE(settle());
  EXPECT_TRUE(panelOpen("SpinRewardPanel"));
  // Just the slow claim is booked; the refused one before it left no row.
  EXPECT_EQ(LedgerRows("online"), 1);
}

TEST_F(SmallRewards, WithNoClaimLeftTheBadgeStaysHiddenAndATapSaysTheLimit) {
  // A default OnlineBean stands for a day with no claims left.
  OnlineBean none;
  Player::Get().SetOnlineInfo(none);
  online->Init();
  EXPECT_FALSE(active("Online/btn_online/badge"));
  // Longer than the full countdown, so the tap is turned down for the limit and not for time left.
  run(31);
  tap("Online/btn_online");
  EXPECT_EQ(toastText(), "今日领取次数已达上限");
  EXPECT_EQ(Message(), "");
  ASSERT_TRUE(settle(1));
  EXPECT_FALSE(panelOpen("SpinRewardPanel"));
}

// --- the order ---

TEST_F(SmallRewards, EachNeedShowsStockAgainstAmountOrATickAndTheRedPointWhenAllAreMet) {
  // Need types are the kind plus 20, so kind 4 becomes 24; the icon check below subtracts the 20
  // again. Stock for a kind sits at index kind - 1: need(9, 2) is met by the last of the nine
  // entries.
  auto need = [](int kind, int amount) { return OrderNeedBean{0, 20 + kind, amount}; };
  // Each row: the stock by kind, the needs, the slots' captions ("tick" for a met need,
  // "-" for a hidden slot), and the red point.
  struct Case {
    const char* what;
    std::vector<int> storage;
    std::vector<OrderNeedBean> needs;
    std::vector<std::string> slots;
    bool ready;
  } cases[] = {
      {"no needs", {0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, {"-", "-", "-"}, true},
      {"3 against 5", {3, 0, 0, 0, 0, 0, 0, 0, 0}, {need(1, 5)}, {"3/5", "-", "-"}, false},
      {"7 against 5", {7, 0, 0, 0, 0, 0, 0, 0, 0}, {need(1, 5)}, {"tick", "-", "-"}, true},
      {"exactly", {0, 2, 0, 0, 0, 0, 0, 0, 0}, {need(2, 2)}, {"tick", "-", "-"}, true},
      {"one of two", {1, 0, 4, 0, 0, 0, 0, 0, 0}, {need(1, 1), need(3, 5)}, {"tick", "4/5", "-"}, false},
      {"three met", {1, 1, 1, 0, 0, 0, 0, 0, 2}, {need(1, 1), need(2, 1), need(9, 2)}, {"tick", "tick", "tick"}, true},
      {"empty stock", {}, {need(4, 2)}, {"0/2", "-", "-"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player::Get().SetStorage(c.storage);
    OrderBean bean;
    bean.order_need = c.needs;
    Player::Get().SetOrderInfo(bean);
    // The slots are redrawn by this event, not by the setters above.
    EventCenter::Get(GameElement::Default).Dispatch(EventID::UpdateOrder);
    for (size_t i = 0; i < 3; ++i) {
      std::string slot = "Order/board/slot" + std::to_string(i + 1);
      const std::string& want = c.slots[i];
      EXPECT_EQ(active(slot), want != "-") << slot;
      if (want == "-") continue;
      EXPECT_EQ(active(slot + "/img_complete"), want == "tick") << slot;
      EXPECT_EQ(active(slot + "/text_process"), want != "tick") << slot;
      if (want != "tick") {
        EXPECT_EQ(textOf(slot + "/text_process"), want) << slot;
      }
      auto* icon = find(slot + "/img_icon")->getComponent<eng::Image>();
      // The index into needs is valid here, since rows with fewer needs mark the remaining slots
      // "-" and those were skipped.
      EXPECT_EQ(icon->sprite(), RedBagRewardPanel::VegIconSprite(VegType(c.needs[i].type - 20))) << slot;
    }
    EXPECT_EQ(active("Order/btn_get/img_redpoint"), c.ready);
    EXPECT_EQ(order->complete, int(std::count(c.slots.begin(), c.slots.end(), "tick")));
  }
}

TEST_F(SmallRewards, DeliveringNeedsEveryVegetableAndEarnsAKeyThatFliesToTheTopBar) {
  order->Init();
  ASSERT_EQ(Player::Get().OrderInfo().order_need.size(), 1u);
  tap("Order/btn_get");
  EXPECT_EQ(Message(), "还有任务没有完成");
  UICenter::Get<MessagePanel>()->Hide();
  run(1);
  ASSERT_TRUE(settle(1));
  EXPECT_EQ(Player::Get().OrderInfo().key, 0);

  // The first order wants one vegetable of the first plot: harvested on the server.
  servers().controlPost("clock", {{"advance_s", 100}});
  farmtest::GameClient same(servers().api(), farmtest::devSettings());
  // The same token makes this second client the same player, so the harvest lands in the stock the
  // server checks the order against. SetStorage below only brings the game's own copy into line.
  same.token = LocalData::GetString(PrefKey::UserAuth, "");
  farmtest::Params harvest = {{"index", "1"}};
  for (auto& a : farmtest::adReport()) harvest.push_back(a);
  ASSERT_EQ(same.call("land/claim", harvest).code(), 0);
  Player::Get().SetStorage({1, 0, 0, 0, 0, 0, 0, 0, 0});
  EventCenter::Get(GameElement::Default).Dispatch(EventID::UpdateOrder);
  ASSERT_TRUE(active("Order/btn_get/img_redpoint"));

  // Refuses a delivery that is otherwise ready. The order and key count must survive it, so the
  // same tap can succeed afterwards.
  Fault({{"path", "order/complete"}, {"count", 1}, {"code", 1500}});
  tap("Order/btn_get");
  ASSERT_TRUE(settle());
  EXPECT_EQ(toastText(), "Error!");
  EXPECT_TRUE(active("Order/btn_get/img_redpoint")) << "the order stays as it was";
  EXPECT_EQ(Player::Get().OrderInfo().key, 0);

  run(2);
  tap("Order/btn_get");
  ASSERT_TRUE(settle());
  EXPECT_EQ(Player::Get().OrderInfo().key, 1);
  eng::Node* keyTarget = find("TopMenuBar/img_key");
  ASSERT_NE(keyTarget, nullptr);
  // The flying key is a child of its target in the top bar. The player's key count is already 1
  // here; the bar's text is checked after the 1.6 s flight.
  EXPECT_GE(keyTarget->childCount(), 1u) << "a key is on its way";
  run(1.6);
  EXPECT_EQ(textOf("TopMenuBar/text_key"), "1");
  EXPECT_FALSE(active("Order/btn_get/img_redpoint")) << "the next order is not met yet";
}

}  // namespace
}  // namespace farm
