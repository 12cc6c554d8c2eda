// The top bar's rolling counter and the activity menu's counters.
#include "client/rewards/top_menu_bar.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/account/player.h"
#include "client/core/event_center.h"
#include "client/play/register_play.h"
#include "client/rewards/other_menu.h"
#include "engine/scene/node.h"
#include "engine/ui/text.h"
#include "tests/client/ui/fixture.h"

namespace farm::testing {
namespace {

// Drives one counter by hand: the time is passed into Step, so a roll is tested without waiting
// for frames. The label sits on the counter's own node and receives the formatted figure.
class Rolling : public UiTest {
 protected:
  Rolling() {
    eng::Node* n = world().createRoot("text_rp");
    label = n->addComponent<eng::Text>();
    roll = n->addComponent<IntNumAttr>();
  }
  // The values shown, one per step, stepping 0.06 s apart.
  std::vector<int64_t> rollFrom(int64_t from, int64_t to) {
    roll->Init(from);
    roll->SetTarget(to, 0);
    std::vector<int64_t> shown;
    // A drop puts current on the target at once, so the loop is skipped and the list stays empty.
    // The guard ends a roll that has not arrived after 100 steps.
    for (int guard = 0; roll->current < roll->target && guard < 100; ++guard) {
      now += 0.06;
      roll->Step(now);
      shown.push_back(roll->current);
    }
    return shown;
  }
  eng::Text* label = nullptr;
  IntNumAttr* roll = nullptr;
  double now = 100;  // real seconds, only ever forward
};

// The last step takes whatever the division leaves over. A gain of 500 in 15 steps moves 33 at a
// time, which makes 495, so the final one must bring the remaining 5 to land on 1500.
TEST_F(Rolling, GainsRollInTwentyOrFifteenStepsAndDropsAreImmediate) {
  struct Case {
    int64_t from, to;
    size_t steps;
    int64_t first;
  } cases[] = {
      {1000, 1150, 20, 1007},  // 150 / 20
      {1000, 1200, 10, 1020},  // 200 / 20 = 10 steps
      {1000, 1500, 15, 1033},  // 500 / 20 = 25, capped at 15
      {1000, 1001, 1, 1001},
      {1000, 900, 0, 900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    std::vector<int64_t> shown = rollFrom(c.from, c.to);
    EXPECT_EQ(shown.size(), c.steps);
    if (!shown.empty()) {
      EXPECT_EQ(shown.front(), c.first);
      EXPECT_EQ(shown.back(), c.to);
    }
    EXPECT_EQ(roll->current, c.to);
  }
}

TEST_F(Rolling, StepsAreAtLeastAFiftiethOfASecondApartAndShownWithGroupSeparators) {
  roll->Init(12345);
  EXPECT_EQ(label->text(), "12,345");
  roll->SetTarget(12545, 0);
  roll->Step(now + 1.0);
  int64_t afterOne = roll->current;
  // Comes 0.04 s after the accepted step and is ignored. It must not restart the interval either:
  // the next call is 0.06 s after the accepted step, though only 0.02 s after this one, and it
  // counts.
  roll->Step(now + 1.04);  // too soon
  EXPECT_EQ(roll->current, afterOne);
  roll->Step(now + 1.06);
  EXPECT_GT(roll->current, afterOne);
  // Two accepted steps of 20 make 12345 + 40.
  EXPECT_EQ(label->text(), "12,385");
}

TEST_F(Rolling, WheelCounterSaysWhenItResetsAndTheMenuWaitsForItsEvents) {
  registerPlayComponents(app().registry());
  registerRewardsComponents(app().registry());
  auto menu = app().scenes().loadPrefab(world(), "Menus/OtherMenu", nullptr);
  ASSERT_TRUE(menu) << menu.error().message;
  frames();
  auto* text = (*menu)->findComponent<eng::Text>("btn_spin/Image/Text");
  ASSERT_NE(text, nullptr);
  // The new state arrives unannounced: a whole player assigned (the copy's announcement came
  // while the player the menu reads was still the old one).
  Player changed = Player::Get();
  WheelBean wheel = changed.WheelInfo();
  wheel.remain = 3;
  changed.SetWheelInfo(wheel);
  std::string shown = text->text();
  Player::Get() = changed;
  EXPECT_EQ(text->text(), shown);
  EventCenter::Get(GameElement::Default).Dispatch(EventID::UpdateSpin);
  EXPECT_EQ(text->text(), "3次");
  wheel.remain = 0;
  // This time the setter runs on the shared player itself, so its announcement reaches the menu
  // and no separate dispatch is needed.
  Player::Get().SetWheelInfo(wheel);
  EXPECT_EQ(text->text(), "明日重置");
}

TEST_F(Rolling, LoginAnsweredBeforeTheMenusFirstFrameStillFillsItsCounters) {
  // An automatic login can be answered while the scene loads, before the menu listens.
  LoginInfoBean login;
  login.date = "2026-12-24";
  login.wheel.remain = 7;
  login.chips_box.chips = 1234;
  // No menu is loaded yet to hear this, so its counters depend on reading the player's state when
  // it starts.
  Player::OnLoinSuccess(login);
  registerPlayComponents(app().registry());
  registerRewardsComponents(app().registry());
  auto menu = app().scenes().loadPrefab(world(), "Menus/OtherMenu", nullptr);
  ASSERT_TRUE(menu) << menu.error().message;
  frames();
  auto* spin = (*menu)->findComponent<eng::Text>("btn_spin/Image/Text");
  auto* pig = (*menu)->findComponent<IntNumAttr>("btn_pig/Image/Text");
  ASSERT_NE(spin, nullptr);
  ASSERT_NE(pig, nullptr);
  EXPECT_EQ(spin->text(), "7次");
  // Checks the target and not the figure shown, since the counter may still be rolling towards it.
  EXPECT_EQ(pig->target, 1234);
}

}  // namespace
}  // namespace farm::testing
