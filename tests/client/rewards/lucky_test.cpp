// The wheel's layout and segments, the draw light's path and the configurations neither can use.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "client/account/gconfig.h"
#include "client/account/player.h"
#include "client/play/register_play.h"
#include "client/rewards/lucky_draw.h"
#include "client/rewards/lucky_spin.h"
#include "client/rewards/top_menu_bar.h"
#include "engine/json/json.h"
#include "engine/scene/node.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "tests/client/ui/fixture.h"
#include "tests/support/silent_server.h"

namespace farm::testing {
namespace {

// Pairs each target with the cash amount at the same place, so {10, 30} gives {10, 0.3} and {30,
// 0.5}. The table holds five amounts, which makes five targets the longest list a caller may pass;
// an empty list gives no steps.
std::vector<WheelCashBean> steps(std::vector<int> targets) {
  std::vector<WheelCashBean> out;
  float cash[] = {0.3f, 0.5f, 1, 5, 8};
  for (size_t i = 0; i < targets.size(); ++i) out.push_back({targets[i], cash[i]});
  return out;
}

// The wanted x values follow one straight scale, 819 units for the last target, starting at -422.
// Target 30 of 100 gives 0.3 * 819 - 422 = -176.3, kept as -176, and target 100 gives 397. The
// fill is progress over the last target, so 35 of 100 is 0.35.
TEST(WheelView, StepsAreLaidOutAlongTheBarAndClaimableInOrder) {
  struct Step {
    int x;
    bool claimed, reached;
    // Place in the claiming queue, counted from 1 over the steps that are reached but not yet
    // claimed. Claimed and unreached steps hold 0.
    int claimOrder;
  };
  struct Case {
    int progress, cash_progress;
    std::vector<Step> want;
    float fill;
  } cases[] = {
      // Targets 10, 30, 60, 100 with progress 35 and one step claimed.
      {35, 1, {{-340, true, true, 0}, {-176, false, true, 1}, {69, false, false, 0}, {397, false, false, 0}}, 0.35f},
      // Two steps reached, none claimed: only the first may be claimed first.
      {30, 0, {{-340, false, true, 1}, {-176, false, true, 2}, {69, false, false, 0}, {397, false, false, 0}}, 0.3f},
      {100, 4, {{-340, true, true, 0}, {-176, true, true, 0}, {69, true, true, 0}, {397, true, true, 0}}, 1.0f},
      {0, 0, {{-340, false, false, 0}, {-176, false, false, 0}, {69, false, false, 0}, {397, false, false, 0}}, 0.0f},
  };
  for (const Case& c : cases) {
    WheelBean w;
    w.progress = c.progress;
    w.cash_progress = c.cash_progress;
    w.next = 2;
    WheelView v = WheelView::Make(w, steps({10, 30, 60, 100}), true);
    EXPECT_TRUE(v.playable);
    EXPECT_FLOAT_EQ(v.fill, c.fill);
    ASSERT_EQ(v.steps.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      SCOPED_TRACE("progress " + std::to_string(c.progress) + " step " + std::to_string(i));
      EXPECT_EQ(v.steps[i].x, c.want[i].x);
      EXPECT_EQ(v.steps[i].claimed, c.want[i].claimed);
      EXPECT_EQ(v.steps[i].reached, c.want[i].reached);
      EXPECT_EQ(v.steps[i].claimOrder, c.want[i].claimOrder);
    }
  }
}

// A list that is too short, or whose fourth target is zero or less, leaves no steps at all. A bad
// next prize still gets its four steps laid out and loses only the permission to play.
TEST(WheelView, ConfigurationsTheWheelCannotShowKeepItDisabled) {
  struct Case {
    const char* what;
    std::vector<int> targets;
    int next;
    bool known;
    size_t steps;
  } cases[] = {
      {"three steps", {10, 30, 60}, 2, true, 0},
      {"fourth target 0", {10, 30, 60, 0}, 2, true, 0},
      {"fourth target negative", {10, 30, 60, -5}, 2, true, 0},
      {"next 0", {10, 30, 60, 100}, 0, true, 4},
      {"next 7", {10, 30, 60, 100}, 7, true, 4},
      {"next without a prize", {10, 30, 60, 100}, 3, false, 4},
      {"no steps", {}, 2, true, 0},
  };
  for (const Case& c : cases) {
    WheelBean w;
    w.progress = 12;
    w.next = c.next;
    WheelView v = WheelView::Make(w, steps(c.targets), c.known);
    EXPECT_FALSE(v.playable) << c.what;
    EXPECT_EQ(v.steps.size(), c.steps) << c.what;
  }
}

// Whole turns drop out before the segment is read: -1900 is five turns and -100, which falls in
// segment 2. Positive angles wrap the same way, 300 to -60 (segment 2) and 10 to -350 (segment 6).
// Close pairs such as -56 and -57 pin the borders.
TEST(LuckySpinRules, EveryAngleInsideASegmentReadsAsThatSegment) {
  struct Case {
    float degrees;
    int segment;
  } cases[] = {{-1, 1},     {-56, 1},      {-57, 2},         {-145, 2},         {-147, 3},   {-207, 3},
               {-208, 4},   {-318, 4},     {-320, 5},        {-337, 5},         {-338, 6},   {-359.5f, 6},
               {-361, 1},   {-1800 - 100, 2}, {300, 2},     {10, 6}};
  for (const Case& c : cases) EXPECT_EQ(LuckySpin::SegmentAt(c.degrees), c.segment) << c.degrees;
}

TEST(LuckySpinRules, EachSegmentsLabelSitsOnItsMiddleAndNamesItsPrize) {
  // Ties the two functions together: the angle given for a segment's middle must read back as that
  // segment, so a border moved in one of them alone shows up here.
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(LuckySpin::SegmentAt(LuckySpin::SegmentMiddle(n)), n) << n;
  struct Case {
    // An empty optional is passed on below as a null pointer, which must give an empty label. A
    // cash label carries its amount, while the chips label is a fixed text whatever the amount.
    std::optional<WheelItemBean> item;
    const char* label;
  } cases[] = {{WheelItemBean{2, "cash", 0.3f}, "0.3元"},
               {WheelItemBean{6, "cash", 1}, "1元"},
               {WheelItemBean{1, "chips", 3}, "红包劵"},
               {std::nullopt, ""}};
  for (const Case& c : cases) EXPECT_EQ(LuckySpin::SegmentLabel(c.item ? &*c.item : nullptr), c.label) << c.label;
}

// The revenue arrives as text and counts 10000 chips a unit: 0.0123 * 5 * 10000 = 615. The tiny
// 1.5E-05 with factor 2 comes to 0.3, less than one whole chip, so it pays 0, as does text that is
// not a number.
TEST(LuckySpinRules, AChipsSegmentPaysItsFactorTimesTheVideoRevenue) {
  struct Case {
    const char* reven;
    float amount;
    int64_t chips;
  } cases[] = {{"0.0123", 5, 615}, {"0.001", 1, 10}, {"0.001", 3, 30}, {"1.5E-05", 2, 0}, {"abc", 4, 0}};
  for (const Case& c : cases) EXPECT_EQ(LuckySpin::ChipsPrize(c.reven, c.amount), c.chips) << c.reven;
}

// The path is eight steps a round plus the forward distance to the prize, taken modulo 8. From
// cell 6 to cell 1 in six rounds that is 6 * 8 = 48, plus 1 - 6 + 8 = 3, which makes 51.
TEST(LuckyDrawRules, TheLightRunsWholeRoundsAndStopsOnThePrizeCell) {
  struct Case {
    int from, prizeOrder, rounds, steps;
  } cases[] = {
      {5, 4, 5, 42},  // cell 7
      {6, 2, 6, 51},  // cell 1
      {0, 1, 5, 40},  // already there: whole rounds only
      {7, 8, 5, 45},  // cell 4
      {3, 5, 6, 48},  // cell 3
  };
  for (const Case& c : cases) {
    // Prize orders start at 1 and the table at 0; order 4 reads entry 3, which is cell 7.
    int target = LuckyDraw::order2item[size_t(c.prizeOrder - 1)];
    int steps = LuckyDraw::PathLength(c.from, target, c.rounds);
    EXPECT_EQ(steps, c.steps) << c.from << " → order " << c.prizeOrder;
    EXPECT_EQ((c.from + steps) % 8, target);
  }
  // Every start and prize: the light ends on the prize's cell.
  for (int from = 0; from < 8; ++from)
    for (int order = 1; order <= 8; ++order) {
      int target = LuckyDraw::order2item[size_t(order - 1)];
      EXPECT_EQ((from + LuckyDraw::PathLength(from, target, 5)) % 8, target);
    }
  // The last eight steps slow down from 0.05 s to 0.155 s.
  EXPECT_FLOAT_EQ(LuckyDraw::StepDelay(20), 0.05f);
  // The argument counts the steps still to go. Below eight, each step nearer the end adds 0.015 s:
  // with one left, 0.05 + 7 * 0.015 = 0.155. At 8 nothing is added yet.
  EXPECT_FLOAT_EQ(LuckyDraw::StepDelay(8), 0.05f);
  EXPECT_FLOAT_EQ(LuckyDraw::StepDelay(0), 0.17f);
  EXPECT_FLOAT_EQ(LuckyDraw::StepDelay(1), 0.155f);
}

// A wheel panel over a malformed configuration: the spin button stays disabled, no crash.
class SpinPanel : public UiTest {
 protected:
  SpinPanel() {
    // Under a canvas, its two buttons drawn apart, so that a tap reaches them through the
    // pointer's hit test.
    eng::Node* canvas = world().createRoot("Canvas");
    canvas->addComponent<eng::Canvas>();
    eng::Node* root = canvas->createChild("LuckySpin");
    eng::Node* spin = root->createChild("Spin");
    button = Drawn(spin->createChild("btn_spin"), {0, -300})->addComponent<eng::Button>();
    Drawn(spin->createChild("btn_close"), {300, 600})->addComponent<eng::Button>();
    spin->createChild("spin");
    spin->createChild("text_lefttimes")->addComponent<eng::Text>();
    spin->createChild("bar")->addComponent<eng::Image>();
    panel = root->addComponent<LuckySpin>();
  }
  // Gives a node the size, place and picture that the hit test needs, then returns the same node
  // so that the caller can add its button in one expression. At 200 by 100, the two places used
  // above cannot overlap.
  static eng::Node* Drawn(eng::Node* n, eng::Vec2 at) {
    n->setSize({200, 100});
    n->setLocalPosition({at.x, at.y, 0});
    n->addComponent<eng::Image>()->setSprite("white");
    return n;
  }
  eng::Button* button = nullptr;
  LuckySpin* panel = nullptr;
};

// One panel goes through all the cases, with the configuration and the player's wheel replaced
// each time, so the first bad case must also switch off a button that the sound one had enabled.
TEST_F(SpinPanel, MalformedWheelDataKeepsTheSpinButtonDisabled) {
  const char* items = R"([{"order":1,"type":"chips","amount":1},{"order":2,"type":"cash","amount":0.3},
    {"order":3,"type":"chips","amount":2},{"order":4,"type":"cash","amount":0.5},
    {"order":5,"type":"chips","amount":3},{"order":6,"type":"cash","amount":1}])";
  struct Case {
    const char* what;
    std::string wheel;
    int next;
    bool playable;
  } cases[] = {
      {"sound", std::string(R"({"items":)") + items + R"(,"cash":[{"target":10},{"target":30},{"target":60},{"target":137}]})", 2, true},
      {"fourth target 0", std::string(R"({"items":)") + items + R"(,"cash":[{"target":10},{"target":30},{"target":60},{"target":0}]})", 2, false},
      {"two steps", std::string(R"({"items":)") + items + R"(,"cash":[{"target":10},{"target":30}]})", 2, false},
      {"next 9", std::string(R"({"items":)") + items + R"(,"cash":[{"target":10},{"target":30},{"target":60},{"target":137}]})", 9, false},
      {"two items", R"({"items":[{"type":"chips","amount":1},{"type":"cash","amount":1}],"cash":[{"target":10},{"target":30},{"target":60},{"target":137}]})", 4, false},
      {"no wheel", "null", 2, false},
      {"wheel not an object", "[1,2]", 2, false},
  };
  for (const Case& c : cases) {
    auto wheel = eng::parseJson(c.wheel);
    // Even the malformed wheels are valid JSON, so a refusal further down comes from the wheel's
    // own rules and not from the parser.
    ASSERT_TRUE(wheel) << c.what;
    eng::Json config = {{"configs", {{"wheel", *wheel}}}};
    GConfig::InitConfig(config);
    Player::Get().SetWheelInfo(WheelBean{5, 12, 0, c.next});
    panel->wheelInfo = Player::Get().WheelInfo();
    panel->UpdateInfo();
    EXPECT_EQ(button->interactable(), c.playable) << c.what;
    // A click on the sound wheel could start a real spin, so that case ends with the button check.
    if (c.playable) continue;
    panel->OnClickSpin();  // ignored, never a crash
    EXPECT_FALSE(panel->isRolling) << c.what;
  }
}


// Two guards are exercised in turn. While isRolling is set, both buttons answer with a toast and
// do nothing else. Once the turn is over, isReady stays false as long as the report is unanswered,
// and that must stop a second spin even after the panel is reopened.
TEST_F(SpinPanel, TapsWhileTheWheelTurnsSaySoAndAReopenedWheelWaitsForTheLastReport) {
  const char* wheel = R"({"items":[{"order":1,"type":"chips","amount":1},{"order":2,"type":"cash","amount":0.3},
    {"order":3,"type":"chips","amount":2},{"order":4,"type":"cash","amount":0.5},
    {"order":5,"type":"chips","amount":3},{"order":6,"type":"cash","amount":1}],
    "cash":[{"target":10},{"target":30},{"target":60},{"target":137}]})";
  GConfig::InitConfig({{"configs", {{"wheel", *eng::parseJson(wheel)}}}});
  Player::Get().SetWheelInfo(WheelBean{5, 12, 0, 2});
  panel->wheelInfo = Player::Get().WheelInfo();
  panel->UpdateInfo();
  SilentServer silent;
  ASSERT_NE(silent.port(), 0);
  context().serverUrl = silent.apiUrl();
  panel->BeginSpin();  // a server that never answers: the spin's report stays in flight
  ASSERT_TRUE(panel->isRolling);
  tap("LuckySpin/Spin/btn_spin");
  EXPECT_EQ(toastText(), "转盘转动中，请稍候") << "spin";
  // Lets the first toast go. A toast asked for while another shows is dropped, and the close
  // button's message has the same text, so without this wait the next check could pass on the old
  // one.
  run(1.5);
  tap("LuckySpin/Spin/btn_close");
  EXPECT_EQ(toastText(), "转盘转动中，请稍候") << "close";
  EXPECT_TRUE(panel->node()->activeSelf()) << "the wheel stays while it turns";
  run(1.5);
  // With this, 11 s have been run since BeginSpin, enough for the turn to end by itself without an
  // answer from the server.
  run(8);
  ASSERT_FALSE(panel->isRolling);
  panel->node()->setActive(false);
  panel->node()->setActive(true);
  EXPECT_FALSE(panel->isReady) << "the first spin is still being reported";
  tap("LuckySpin/Spin/btn_spin");
  EXPECT_FALSE(panel->isRolling) << "no second spin";
  EXPECT_EQ(toastText(), "请求过于频繁,过会儿再来吧~");
}

// A draw panel whose next prize the configuration does not hold refuses the draw: no video, no
// light, no crash.
class DrawPanel : public UiTest {
 protected:
  DrawPanel() {
    eng::Node* root = world().createRoot("LuckyDraw");
    eng::Node* rewards = root->createChild("Bg")->createChild("rewards");
    for (int i = 0; i < 8; ++i) panelCells.push_back(rewards->createChild("cell" + std::to_string(i))->addComponent<eng::Image>());
    panel = root->addComponent<LuckyDraw>();
    for (eng::Image* c : panelCells) panel->itemList.emplace_back(c);
  }
  std::vector<eng::Image*> panelCells;
  LuckyDraw* panel = nullptr;
};

// The list holds orders 1 to 3, so 0, -1 and 5 find no prize, and neither does order 1 in an empty
// list or in an object where a list belongs.
TEST_F(DrawPanel, APrizeOrderWithoutAPrizeRefusesTheDraw) {
  const char* three = R"([{"order":1,"type":"chips","amount":500},{"order":2,"type":"cash","amount":0.3},
    {"order":3,"type":"chips","amount":800}])";
  struct Case {
    const char* what;
    const char* prizes;
    int order;
  } cases[] = {{"order 0", three, 0},        {"order −1", three, -1}, {"beyond the list", three, 5},
               {"no prizes", "[]", 1},       {"prizes not a list", "{}", 1}};
  for (const Case& c : cases) {
    auto prizes = eng::parseJson(c.prizes);
    ASSERT_TRUE(prizes) << c.what;
    GConfig::InitConfig(eng::Json{{"configs", {{"order_wheel", *prizes}}}});
    OrderBean order;
    // Keys are in hand, so that a lack of them cannot be what refuses the draw.
    order.key = 3;
    order.next_reward_order = c.order;
    Player::Get().SetOrderInfo(order);
    panel->InitSpin();
    panel->OnClickSpin();
    EXPECT_FALSE(panel->isRolling) << c.what;
    EXPECT_TRUE(panel->isReady) << c.what;
  }
}

// The draw panel's order, from its real prefab: each slot shows the stock against the need, a
// tick once met, and slots beyond the needs are hidden.
using DrawOrder = UiTest;

TEST_F(DrawOrder, TheRealPanelsSlotsShowStockAgainstNeedOrATickAndHideBeyondTheNeeds) {
  // The fixture registers the UI shell's components; those of play and rewards, which the prefab
  // also needs, are added before it is loaded.
  registerPlayComponents(app().registry());
  registerRewardsComponents(app().registry());
  auto built = app().scenes().loadPrefab(world(), "Panels/LuckyDraw", nullptr);
  ASSERT_TRUE(built) << built.error().message;
  auto* panel = (*built)->getComponent<LuckyDraw>();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(panel->orderList.size(), 3u);
  // Crops 21 and 22 are held in the first two entries: 1 against a need of 2 shows as 1/2, and 4
  // against 3 is met and turns into the tick.
  Player::Get().SetStorage({1, 4, 0, 0, 0, 0, 0, 0, 0});
  OrderBean order;
  order.order_need = {OrderNeedBean{0, 21, 2}, OrderNeedBean{0, 22, 3}};
  Player::Get().SetOrderInfo(order);
  panel->InitOrder();
  eng::Node* slots = (*built)->find("Bg/order");
  ASSERT_NE(slots, nullptr);
  EXPECT_TRUE(slots->find("slot0")->activeSelf());
  EXPECT_EQ(slots->find("slot0/text_process")->getComponent<eng::Text>()->text(), "1/2");
  EXPECT_FALSE(slots->find("slot0/img_complete")->activeSelf());
  EXPECT_FALSE(slots->find("slot1/text_process")->activeSelf());
  EXPECT_TRUE(slots->find("slot1/img_complete")->activeSelf());
  EXPECT_FALSE(slots->find("slot2")->activeSelf());
}

}  // namespace
}  // namespace farm::testing
