// The red-envelope offer and result on the Android side stand-in: what the player's taps do,
// when interstitials are asked for, and when the balance held aside reaches the top bar.
#include "client/play/red_bag_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/event_center.h"
#include "client/core/scene/game_factory.h"
#include "client/play/register_play.h"
#include "client/rewards/top_menu_bar.h"
#include "engine/scene/node.h"
#include "engine/ui/image.h"
#include "engine/ui/pointer.h"
#include "engine/ui/text.h"
#include "tests/client/ads/ads_fixture.h"

namespace farm::testing {
namespace {

// Both component sets are registered because the red bag panels and the top bar that receives the
// envelopes come from different modules.
AdsScene redBagScene() {
  AdsScene scene;
  scene.prefabs = {"Menus/TopMenuBar", "Panels/MessagePanel", "Panels/RedBagPanel", "Panels/RedBagRewardPanel"};
  scene.registerComponents = [](eng::ComponentRegistry& r) {
    registerPlayComponents(r);
    registerRewardsComponents(r);
  };
  return scene;
}

// Sets up the envelope pool and counts what the panel reports back: claims, closes, online resets
// and balance events. Tests compare these counters after driving the panel by taps and simulated
// time.
class RedBag : public AdsTest {
 protected:
  RedBag() : AdsTest(true, redBagScene()) {
    // The pool of the flying envelopes, as the main scene has it.
    auto templates = app().scenes().loadPrefab(app().world(), "Fly/Templates", nullptr);
    EXPECT_TRUE(templates) << templates.error().message;
    // The EXPECT above does not stop the constructor, so a prefab that failed to load has to be
    // caught here and leaves rb null.
    eng::Node* rb = templates ? (*templates)->find("ImgRb") : nullptr;
    eng::Node* pool = app().world().createRoot("Pool");
    factory = pool->addComponent<GameFactory>();
    // The template is set before FactoryInit(), which builds the pool from it. The size of 12
    // covers the largest flight that the result panel may launch.
    factory->templates = {ConfigPool{PoolId::ImgRb, eng::Ref<eng::Node>(rb), 12}};
    factory->FactoryInit();
    // The handles are stored in lent so that the published factory and the installed hook last as
    // long as the fixture.
    lent.push_back(context().singleton<InstanceSlot<GameFactory>>().publish(factory, factory->watch()));
    lent.push_back(context().hooks<RedBagHooks>().install({[this] { ++onlineResets; }}));
    EventCenter::Get(GameElement::Default).Add(EventID::UpdateBalance,
                                               ActionDo::EventCallback<>(this, "count", [this] { ++balanceEvents; }));
    // These counts are shared between panels and outlive them, so a close left from an earlier
    // test would bring the first interstitial too soon.
    RedBagPanel::Counters() = {};
    frames(2);
  }

  // Shows an offer and wires its three endings to the counters, in the order video claim, close,
  // free claim. It returns null, with a failure noted, when the panel cannot be shown.
  RedBagPanel* offer(RedBagType type = RedBagType::Bubble, bool gold = false) {
    RedBagPanel* panel = UICenter::Show<RedBagPanel>();
    EXPECT_NE(panel, nullptr);
    if (panel)
      panel->Init(
          type, gold, [this] { ++videoClaims; }, [this] { ++closes; }, [this] { ++freeClaims; });
    return panel;
  }
  // Interstitials shown so far; each one is played to its end.
  int inters() {
    finishAd();
    return AdCenter::GetInterCount();
  }

  GameFactory* factory = nullptr;
  int onlineResets = 0, balanceEvents = 0;
  int videoClaims = 0, closes = 0, freeClaims = 0;
  std::vector<eng::HookHandle> lent;
};

// The count of closes in a row lives on between offers. Closes three and four each ask for an
// interstitial, and the video sets the count back to 0. A free claim neither raises nor clears it:
// the count stays at 1, so two more closes bring the next request.
TEST_F(RedBag, CloseCountsInARowAsksForInterstitialsFromTheThirdUntilAVideoIsWatched) {
  // Each row: how the offer ends, then the interstitials asked for by then.
  struct Step {
    const char* ends;
    int onlyClose;
    int inters;
  } steps[] = {
      {"close", 1, 0}, {"close", 2, 0}, {"close", 3, 1}, {"close", 4, 2},
      {"video", 0, 2}, {"close", 1, 2}, {"free", 1, 2},  {"close", 2, 2},
      {"close", 3, 3},
  };
  int ended = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(ended) + ": " + s.ends);
    offer();
    // The close button shows only after 2.5 s, well before the idle interstitial at 7 s.
    run(2.6);
    std::string how = s.ends;
    if (how == "close") tap("RedBagPanel/Bg/btn_close");
    if (how == "free") tap("RedBagPanel/Bg/btn_get");
    if (how == "video") {
      tap("RedBagPanel/Bg/normal/btn_ad");
      // The claim comes from the video having been watched, so the ad must finish before the panel
      // is expected to close.
      finishAd();
    }
    EXPECT_FALSE(panelOpen("RedBagPanel"));
    EXPECT_EQ(RedBagPanel::Counters().onlyClose, s.onlyClose);
    EXPECT_EQ(inters(), s.inters);
    // Any of the three endings resets the online timer hook once, so the number of resets equals
    // the number of offers ended.
    EXPECT_EQ(onlineResets, ++ended);
  }
  EXPECT_EQ(videoClaims, 1);
  EXPECT_EQ(freeClaims, 1);
  EXPECT_EQ(closes, 7);
}

TEST_F(RedBag, CloseButtonIsHiddenForTheFirstTwoAndAHalfSeconds) {
  offer();
  // The two runs end at 2.4 s and 2.6 s, on either side of the 2.5 s limit.
  run(2.4);
  EXPECT_FALSE(find("RedBagPanel/Bg/btn_close")->activeSelf());
  run(0.2);
  EXPECT_TRUE(find("RedBagPanel/Bg/btn_close")->activeSelf());
  // Closed and opened again at once: the new offer hides the button for its own 2.5 s.
  tap("RedBagPanel/Bg/btn_close");
  offer();
  run(1.5);
  EXPECT_FALSE(find("RedBagPanel/Bg/btn_close")->activeSelf());
}

TEST_F(RedBag, AnOfferLeftOpenAsksForOneInterstitialAfterSevenSeconds) {
  offer();
  run(6.9);
  EXPECT_EQ(inters(), 0);
  run(0.2);
  EXPECT_EQ(inters(), 1);
  // A further 20 s would hold two more idle periods, so this shows that the request is made once
  // per offer and not repeated.
  run(20);
  EXPECT_EQ(inters(), 1);
  EXPECT_TRUE(panelOpen("RedBagPanel"));
}

TEST_F(RedBag, AnOfferClosedBeforeItsIdleTimeAsksNothingLater) {
  offer();
  run(3);
  tap("RedBagPanel/Bg/btn_close");
  // The idle time would have run out 4 s after the close. One close in a row asks for nothing
  // either, so the expected total is 0.
  run(10);
  EXPECT_EQ(inters(), 0);
}

TEST_F(RedBag, TypesPickTheirTitleVariantAndFreeClaim) {
  struct Case {
    RedBagType type;
    bool gold;
    const char* title;
    bool free;
  } cases[] = {
      {RedBagType::Bubble, false, "气泡红包", true}, {RedBagType::Online, false, "在线红包", true},
      {RedBagType::Harvest, true, "收获红包", false}, {RedBagType::Harvest, false, "收获红包", false},
      {RedBagType::Link, false, "连线红包", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    RedBagPanel* panel = offer(c.type, c.gold);
    ASSERT_NE(panel, nullptr);
    // The gold flag picks which of two subtrees is shown, and the title is read from the one
    // chosen. The free claim depends on the type instead: both harvest rows lack it.
    EXPECT_EQ(panel->trans_gold->activeSelf(), c.gold);
    EXPECT_EQ(panel->trans_normal->activeSelf(), !c.gold);
    EXPECT_EQ(panel->trans_get->activeSelf(), c.free);
    EXPECT_EQ(textOf(std::string("RedBagPanel/Bg/") + (c.gold ? "gold" : "normal") + "/text_title"), c.title);
    EXPECT_EQ(panel->spine->currentAnimation(), c.gold ? "2" : "1");
    run(2.6);
    tap("RedBagPanel/Bg/btn_close");
  }
}

TEST_F(RedBag, AbandonedVideoLeavesTheOfferOpenAndClaimsNothing) {
  offer(RedBagType::Harvest, true);
  // The outcome applies to the next rewarded ad, so it has to be set before the tap that starts
  // one.
  side().ads().setNextRewardedOutcome(android::RewardedOutcome::Abandon);
  tap("RedBagPanel/Bg/gold/btn_ad");
  finishAd();
  EXPECT_TRUE(panelOpen("RedBagPanel"));
  EXPECT_EQ(videoClaims, 0);
  EXPECT_EQ(onlineResets, 0);
}

TEST_F(RedBag, ResultShowsTheBalanceBeforeTheRewardAndTheFlyInAppliesItWhenItLands) {
  BalanceBean before;
  before.chips = 12345;
  Player::Get().SetBalance(before);
  TopMenuBar::Instance()->Init();
  BalanceBean credited;
  credited.chips = 12845;
  // The credited balance is 12,345 + 500 = 12,845. It is held aside here, and the player's current
  // balance stays at the old value until the envelopes land.
  Player::Get().SetBalanceCache(credited);

  auto* result = UICenter::Show<RedBagRewardPanel>();
  ASSERT_NE(result, nullptr);
  int collected = 0;
  result->Init(true, 500, [&] { ++collected; }, 1, VegType::FanQie);
  // The text comes from the old balance, and 12,345 chips shown as about 1.2 yuan fits a rate of
  // 10,000 chips to the yuan.
  EXPECT_EQ(textOf("RedBagRewardPanel/Bg/reward_bg/text_ye"), "当前余额：约1.2元");
  EXPECT_EQ(textOf("RedBagRewardPanel/Bg/reward_bg/reward/chips/Text"), "x500");
  EXPECT_EQ(textOf("RedBagRewardPanel/Bg/reward_bg/reward/veg/Text"), "x1");
  EXPECT_TRUE(result->gold_rb->activeSelf());
  EXPECT_TRUE(result->gold_up->activeSelf());
  EXPECT_FALSE(result->normal_up->activeSelf());
  run(1);
  EXPECT_FLOAT_EQ(result->reward_bg->localPosition().y, 403);
  EXPECT_EQ(inters(), 0) << "the first result after start asks for none";

  // Envelopes leave the pool at the tap itself, so the drop in idle count gives the size of the
  // flight, between 7 and 12.
  int idle = int(factory->IdleCount(PoolId::ImgRb));
  tap("RedBagRewardPanel/Bg/gold_up/btn_get");
  EXPECT_FALSE(panelOpen("RedBagRewardPanel"));
  EXPECT_EQ(collected, 1);
  int flying = int(factory->IdleCount(PoolId::ImgRb));
  EXPECT_GE(idle - flying, 7);
  EXPECT_LE(idle - flying, 12);

  // Wait 0.2, grow 0.5, wait 0.3, then at least 0.4 of flight: nothing lands before 1.4 s.
  int events = balanceEvents;
  run(1.3);
  EXPECT_EQ(Player::Get().Balance().chips, 12345);
  EXPECT_EQ(balanceEvents, events);
  EXPECT_EQ(textOf("TopMenuBar/text_rp"), "12,345");
  run(0.5);
  EXPECT_EQ(Player::Get().Balance().chips, 12845);
  // Several envelopes land, but the balance is applied and announced once.
  EXPECT_EQ(balanceEvents, events + 1);
  run(1.5);
  EXPECT_EQ(textOf("TopMenuBar/text_rp"), "12,845");
  EXPECT_EQ(int(factory->IdleCount(PoolId::ImgRb)), idle) << "every envelope back in the pool";
}

TEST_F(RedBag, ResultWithoutVegetableAndWithNoChipsStillFlies) {
  BalanceBean credited;
  credited.chips = 70;
  Player::Get().SetBalanceCache(credited);
  auto* result = UICenter::Show<RedBagRewardPanel>();
  ASSERT_NE(result, nullptr);
  // With no vegetables the vegetable block is hidden, and a null callback is accepted. The final
  // 70 chips come from the balance held aside, not from the 0 passed here, which only sets the
  // text.
  result->Init(false, 0, nullptr, 0, VegType::FanQie);
  EXPECT_FALSE(result->trans_veg->activeSelf());
  EXPECT_TRUE(result->normal_up->activeSelf());
  EXPECT_EQ(textOf("RedBagRewardPanel/Bg/reward_bg/reward/chips/Text"), "x0");
  tap("RedBagRewardPanel/Bg/btn_close");
  run(2.5);
  EXPECT_EQ(Player::Get().Balance().chips, 70);
}

TEST_F(RedBag, HarvestAllShowsTheBasketAndItsCount) {
  auto* result = UICenter::Show<RedBagRewardPanel>();
  ASSERT_NE(result, nullptr);
  // InitClaimAll works on what Init has set up: it swaps in the basket picture and replaces the
  // count of 10 with 2, so it must come second.
  result->Init(false, 900, nullptr, 10, VegType::FanQie)->InitClaimAll(2);
  EXPECT_EQ(result->img_veg->sprite(), result->spr_all);
  EXPECT_EQ(textOf("RedBagRewardPanel/Bg/reward_bg/reward/veg/Text"), "x2");
}

TEST_F(RedBag, NoTopBarMeansNoFlightAndTheBalanceStaysAside) {
  BalanceBean before;
  before.chips = 100;
  Player::Get().SetBalance(before);
  BalanceBean credited;
  credited.chips = 600;
  Player::Get().SetBalanceCache(credited);
  app().world().destroy(find("TopMenuBar"));
  // A frame passes after the destroy, before the bar is expected to be gone.
  frames();
  ASSERT_EQ(TopMenuBar::Instance(), nullptr);
  // The flight is started directly, with 7 and 12 as its range. Without a bar to fly to nothing
  // lands, so the 600 chips held aside are never applied.
  FlyIn::Chips(nullptr, nullptr, 7, 12);
  run(3);
  EXPECT_EQ(Player::Get().Balance().chips, 100);
}

TEST_F(RedBag, TheHarvestAllBasketFitsItsSlotBesideTheCountAndLeavesTheSlotAsItWas) {
  auto* result = UICenter::Show<RedBagRewardPanel>();
  ASSERT_NE(result, nullptr);
  eng::Node* icon = result->img_veg->node();
  // The size is copied before Init so that it is the slot's own, untouched by any picture.
  const eng::Vec2 slot = icon->size();
  result->Init(false, 1200, nullptr, 10, VegType::YuMi)->InitClaimAll(3);
  run(1);
  EXPECT_EQ(icon->size(), slot) << "not the basket's own 220 x 180";
  EXPECT_TRUE(result->img_veg->preserveAspect());
  // Comparing the picture's right edge, x + w, with the left edge of the count shows any overlap.
  eng::Rect pic = icon->worldRect(), count = result->text_vegcount->node()->worldRect();
  EXPECT_LE(pic.x + pic.w, count.x) << "the basket stays clear of \"x3\"";
  tap("RedBagRewardPanel/Bg/normal_up/btn_get");
  run(3);

  result = UICenter::Show<RedBagRewardPanel>();
  result->Init(false, 100, nullptr, 1, VegType::QieZi);
  // A plain Init has to undo what the basket changed. The icon pointer comes from the first
  // showing, so the test relies on the closed panel keeping its nodes.
  EXPECT_EQ(icon->size(), slot) << "a later single harvest";
  EXPECT_FALSE(result->img_veg->preserveAspect());
}

}  // namespace
}  // namespace farm::testing
