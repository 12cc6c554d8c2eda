// The plots on the real main scene: growth on server time, the ticks a player sees, the order
// in which plots are offered, and the free waterings of a day.
#include <gtest/gtest.h>

#include <functional>

#include <filesystem>
#include <memory>

#include <unistd.h>

#include "client/account/gconfig.h"
#include "client/account/player.h"
#include "client/app/register_client.h"
#include "client/core/context.h"
#include "client/core/event_center.h"
#include "client/core/utils/utils.h"
#include "client/play/guide_controller.h"
#include "client/play/land_event_panel.h"
#include "client/play/red_bag_panel.h"
#include "client/rewards/top_menu_bar.h"
#include "client/farm/farm_controller.h"
#include "client/farm/land_attr.h"
#include "client/play/land_growth.h"
#include "client/ui/ui_center.h"
#include "engine/app/app.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"
#include "engine/ui/text.h"
#include "tests/support/game_test.h"

namespace {

using farm::LandGrowth;
using farm::LandInfoBean;
using farm::LandStatus;

// --- the arithmetic ---

TEST(LandGrowth, TheWorkedExampleTicksStagesAndNextTick) {
  // Planted at 1000 s, ripe after 600 s, ticks from 1000 s every 60 s: ten ticks of 100 chips.
  struct Case {
    int reward;
    int64_t nowS;
    LandStatus status;
    int64_t passed, once, nextMs;
  } cases[] = {
      {1000, 1000, LandStatus::Mini, 0, 100, 1060000},
      {1000, 1250, LandStatus::Mini, 4, 100, 1300000},
      {1000, 1299, LandStatus::Mini, 4, 100, 1300000},
      {1000, 1310, LandStatus::Mid, 5, 100, 1360000},
      {1000, 1599, LandStatus::Mid, 9, 100, 1600000},
      {1000, 1600, LandStatus::Mature, 10, 0, 0},
      // The remainder of an uneven reward is never a tick: ten ticks of 100, 5 chips unshown.
      {1005, 1250, LandStatus::Mini, 4, 100, 1300000},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.reward) + " at " + std::to_string(c.nowS));
    LandGrowth g = farm::ComputeGrowth({1000, 1000, c.reward}, 600, 60, c.nowS * 1000);
    EXPECT_EQ(g.status, c.status);
    EXPECT_EQ(g.ticks, 10);
    EXPECT_EQ(g.passed, c.passed);
    EXPECT_EQ(g.onceReward, c.once);
    EXPECT_EQ(g.nextRewardTime, c.nextMs);
  }
}

TEST(LandGrowth, DegenerateTimersNeitherDivideByZeroNorPayTicks) {
  struct Case {
    const char* what;
    LandInfoBean info;
    int cd;
    float grow;
    int64_t nowMs;
    LandStatus status;
  } cases[] = {
      {"tick length 0: ripe", {1000, 1000, 500}, 600, 0, 1100000, LandStatus::Mature},
      // Growth shorter than one tick, read a tick before its start (a clock behind the server).
      {"no whole tick, clock behind", {1000, 1000, 500}, 30, 60, 900000, LandStatus::Mini},
      {"ticks start after maturity", {1000, 2000, 500}, 600, 60, 1000000, LandStatus::Mini},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    LandGrowth g = farm::ComputeGrowth(c.info, c.cd, c.grow, c.nowMs);
    EXPECT_EQ(g.status, c.status);
    EXPECT_EQ(g.onceReward, 0);
  }
}

// --- the plots on the main scene ---

struct Plots : farm::testing::GameTest {
  farm::FarmController* controller = nullptr;
  double nowMs = 1000 * 1000.0;

  Plots() : GameTest(Options()) {}
  // The main scene is loaded in SetUp, once the device clock is set.
  static farm::testing::GameOptions Options() {
    farm::testing::GameOptions o = farm::testing::MainScene();
    o.serverUrl = farm::testing::kNoServerUrl;
    o.scene.clear();
    return o;
  }
  void SetUp() override {
    farm::Utils::SetNowMsForTests(nowMs);
    ASSERT_TRUE(app().world().loadSceneNow("Main"));
    controller = farm::FarmController::Instance();
    ASSERT_NE(controller, nullptr);
    farm::GConfig& g = farm::GConfig::Get();
    g.landCD.assign(9, 600);
    g.landGrow.assign(9, 60);
    editLand([](farm::LandGameBean& l) {
      l.lands.assign(9, LandInfoBean{});
      l.water = {0, 10};
    });
  }
  farm::LandAttr* plot(int kind) { return controller->lands.at(size_t(kind - 1)).get(); }
  eng::Node* node(int kind, const char* path) { return plot(kind)->node()->find(path); }
  // Moves device (and so server) time and plays frames of 1/60 s over `seconds`.
  void pass(double seconds) {
    for (int f = 0; f < int(seconds * 60 + 0.5); ++f) {
      nowMs += 1000.0 / 60;
      farm::Utils::SetNowMsForTests(nowMs);
      app().frame(1.0 / 60);
    }
  }
  void editLand(const std::function<void(farm::LandGameBean&)>& edit) {
    farm::LandGameBean land = farm::Player::Get().Land();
    edit(land);
    farm::Player::Get().SetLandInfo(land);
  }
  void plant(int kind, int64_t atS, int reward) {
    editLand([&](farm::LandGameBean& l) { l.lands[size_t(kind - 1)] = {atS, atS, reward}; });
  }
};

TEST_F(Plots, OnlyTicksThatPassWhileShownFloatUpAndTheStagesFollow) {
  plant(1, 1000, 1000);
  nowMs = 1250 * 1000.0;
  farm::Utils::SetNowMsForTests(nowMs);
  controller->Init();
  pass(0.1);
  // The four ticks that passed before the plot was shown give no "+N".
  EXPECT_EQ(plot(1)->Status(), LandStatus::Mini);
  EXPECT_FALSE(node(1, "reward")->activeInHierarchy());
  pass(52);  // past 1300 s on the plot's own clock of whole milliseconds
  auto* amount = plot(1)->node()->findComponent<eng::Text>("reward/text_amount");
  EXPECT_EQ(amount->text(), "+100");
  pass(10);  // past 1310 s: the fifth tick, the second stage
  EXPECT_EQ(plot(1)->Status(), LandStatus::Mid);
  EXPECT_TRUE(node(1, "btn_water")->activeInHierarchy());
  pass(300);
  EXPECT_EQ(plot(1)->Status(), LandStatus::Mature);
  pass(0.5);  // the stage effect, then the harvest button
  EXPECT_TRUE(node(1, "btn_mature")->activeInHierarchy());
  EXPECT_FALSE(node(1, "process_bar")->activeInHierarchy());
}

TEST_F(Plots, TheFirstPlotNotUnlockedIsOfferedAndAfterTheThirdTheFifth) {
  plant(1, 1000, 60);
  controller->Init();
  pass(0.1);
  EXPECT_EQ(plot(2)->Status(), LandStatus::Lock);
  EXPECT_TRUE(node(2, "land_lock/btn_unlock")->activeInHierarchy());
  for (int kind = 3; kind <= 9; ++kind) {
    EXPECT_EQ(plot(kind)->Status(), LandStatus::Default) << kind;
    EXPECT_TRUE(node(kind, "land_lock")->activeInHierarchy()) << kind;
    EXPECT_FALSE(node(kind, "land_lock/btn_unlock")->activeInHierarchy()) << kind;
  }
  // Unlocking kind 3 offers kind 5; kind 4 waits for the next refresh.
  plant(2, 1000, 60);
  plant(3, 1000, 60);
  controller->SetNextStatus(farm::NextOfferIndex(farm::VegType::JuanXC));
  EXPECT_EQ(plot(5)->Status(), LandStatus::Lock);
  EXPECT_EQ(plot(4)->Status(), LandStatus::Default);
  controller->Init();
  EXPECT_EQ(plot(4)->Status(), LandStatus::Lock);
  EXPECT_EQ(plot(5)->Status(), LandStatus::Default);
  // A plot that is already growing is never turned back into an offer.
  plant(4, 1000, 60);
  controller->Init();
  controller->SetNextStatus(farm::NextOfferIndex(farm::VegType::XiaoM));
  EXPECT_EQ(plot(5)->Status(), LandStatus::Lock);
  plant(5, 1000, 60);
  controller->Init();
  controller->SetNextStatus(4);
  EXPECT_EQ(plot(5)->Status(), LandStatus::Mini);
  EXPECT_EQ(plot(6)->Status(), LandStatus::Lock);
}

TEST_F(Plots, ThePlotsOfAShortAnswerStayPlainSoil) {
  editLand([](farm::LandGameBean& l) { l.lands.resize(3); });
  plant(1, 1000, 60);
  farm::GConfig::Get().landCD.resize(1);
  plant(2, 1000, 60);
  controller->Init();
  pass(0.1);
  EXPECT_EQ(plot(2)->Status(), LandStatus::Default);  // no timer for it
  EXPECT_EQ(plot(3)->Status(), LandStatus::Lock);
  EXPECT_EQ(plot(4)->Status(), LandStatus::Default);  // not in the answer
}

TEST_F(Plots, TheFirstThreeWateringsOfADayAreFreeTheFourthNeedsAVideo) {
  struct Case {
    int used;
    bool free;
  } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {7, false}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.used);
    editLand([&](farm::LandGameBean& l) { l.water = {c.used, 10 - c.used}; });
    auto* panel = farm::UICenter::Show<farm::LandEventPanel>();
    ASSERT_NE(panel, nullptr);
    panel->Init(farm::LandEvent::WATER, nullptr, "");
    EXPECT_EQ(panel->node()->find("Bg/btn_event_noad")->activeSelf(), c.free);
    EXPECT_EQ(panel->node()->find("Bg/btn_event")->activeSelf(), !c.free);
    panel->OnClickClose();
    pass(0.1);
  }
}

TEST_F(Plots, TheGoldRollOfACropIsStableAndRare) {
  int gold = 0;
  for (int64_t t = 1700000000; t < 1700000000 + 2000; ++t) {
    bool first = farm::RollGold(t, farm::VegType::FanQie);
    EXPECT_EQ(farm::RollGold(t, farm::VegType::FanQie), first);
    gold += first;
  }
  EXPECT_GT(gold, 120);
  EXPECT_LT(gold, 280);
  // The plot shows the same result each time the crop is shown.
  plant(1, 1000, 60);
  nowMs = 2000 * 1000.0;
  farm::Utils::SetNowMsForTests(nowMs);
  controller->Init();
  bool shown = plot(1)->isGold;
  EXPECT_EQ(shown, farm::RollGold(1000, farm::VegType::YuMi));
  controller->Init();
  EXPECT_EQ(plot(1)->isGold, shown);
}

// The guide pointers of the main scene: the offer's sits above its video button, the top bar's
// comes past 3000 chips and hides with the redemption button; a step done never shows.
TEST_F(Plots, GuidePointersShowOnTheOfferAndTheTopBarWhileTheirStepsAreOpen) {
  farm::GuideController* guide = farm::GuideController::Instance();
  ASSERT_NE(guide, nullptr);
  ASSERT_EQ(guide->guide_trans.size(), 4u);
  eng::Node* offerHand = app().world().findByName("RedBagPanel")->find("Bg/guide2");
  eng::Node* barHand = app().world().findByName("TopMenuBar")->find("btn_redeem/guide4");
  ASSERT_NE(offerHand, nullptr);
  ASSERT_NE(barHand, nullptr);
  EXPECT_EQ(guide->guide_trans[1].get(), offerHand);
  EXPECT_EQ(guide->guide_trans[3].get(), barHand);
  // Drawn after (above) both envelopes and their video buttons.
  EXPECT_EQ(offerHand->parent()->child(offerHand->parent()->childCount() - 1), offerHand);

  for (bool done : {false, true}) {
    SCOPED_TRACE(done ? "steps done" : "steps open");
    offerHand->setActive(false);
    barHand->setActive(false);
    farm::TextMap<int> steps;
    steps.set("2", done ? 1 : 0);
    steps.set("4", done ? 1 : 0);
    farm::Player::Get().SetGuideInfo(steps);
    auto* offer = farm::UICenter::Show<farm::RedBagPanel>();
    ASSERT_NE(offer, nullptr);
    offer->Init(farm::RedBagType::Harvest, false, nullptr, nullptr, nullptr);
    pass(0.1);
    EXPECT_EQ(offerHand->activeInHierarchy(), !done);
    farm::UICenter::HideAll();

    farm::Player::Get().SetBalance({0, 2999});
    farm::TopMenuBar::Instance()->UpdateBalance();
    EXPECT_FALSE(barHand->activeSelf());
    farm::Player::Get().SetBalance({0, 3001});
    farm::TopMenuBar::Instance()->UpdateBalance();
    EXPECT_EQ(barHand->activeInHierarchy(), !done);
  }
  // A panel over the bar hides the redemption button, and the hand with it.
  farm::Player::Get().SetGuideInfo({});
  farm::TopMenuBar::Instance()->UpdateBalance();
  ASSERT_TRUE(barHand->activeInHierarchy());
  farm::TopMenuBar::SetLast();
  EXPECT_FALSE(barHand->activeInHierarchy());
  farm::TopMenuBar::SetFirst();
  EXPECT_TRUE(barHand->activeInHierarchy());
}

// The order's pointer: its tip on the deliver button, shown once the order is ready, and gone
// when a tap at that tip delivers the ready order.
TEST_F(Plots, TheOrderGuidePointsAtTheDeliverButtonAndGoesWithTheDelivery) {
  eng::Node* hand = farm::GuideController::Instance()->guide_trans.at(2).get();
  eng::Node* button = find("Order/btn_get");
  ASSERT_NE(hand, nullptr);
  ASSERT_NE(button, nullptr);
  farm::TextMap<int> steps;
  steps.set("3", 0);
  farm::Player::Get().SetGuideInfo(steps);
  farm::Player::Get().SetStorage({2, 0, 0, 0, 0, 0, 0, 0, 0});
  farm::OrderBean order;
  order.order_need = {farm::OrderNeedBean{0, 21, 1}};
  farm::Player::Get().SetOrderInfo(order);
  farm::EventCenter::Get(farm::GameElement::Default).Dispatch(farm::EventID::UpdateOrder);
  pass(0.1);
  ASSERT_TRUE(hand->activeInHierarchy()) << "a ready order shows the pointer";
  eng::Vec3 tip = hand->worldPosition();
  eng::Rect r = button->worldRect();
  EXPECT_TRUE(tip.x > r.x && tip.x < r.x + r.w && tip.y > r.y && tip.y < r.y + r.h)
      << "tip (" << tip.x << ", " << tip.y << ") outside the button (" << r.x << ", " << r.y << ", " << r.w << " x "
      << r.h << ")";
  find("LoginPanel")->setActive(false);  // as after login, so that the tap reaches the farm
  tapAt({tip.x, tip.y});
  EXPECT_FALSE(hand->activeSelf()) << "delivering the ready order completes the step";
}

}  // namespace
