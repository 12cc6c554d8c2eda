/*
 * Checks the toast and loading layers over running frames: where they sit, how long they stay and
 * how they deal with taps. Each layer is reached through a static Get, which returns the same
 * object on later calls, so the cases inside a test share one toast. A toast passes through its
 * time on screen and a short disappearing phase, and a message asked for before both are over is
 * dropped. Tests that send several messages therefore run the clock on between them.
 */
#include <cmath>
#include <string>
#include <vector>

#include "client/ui/loading.h"
#include "client/ui/toast.h"
#include "engine/anim/state_animator.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "fixture.h"

namespace farm::testing {
namespace {

class LayersTest : public UiTest {
 protected:
  // A label can keep its old text while hidden, so the text counts only when the label is active
  // in the hierarchy; otherwise the result is empty.
  std::string shownText() {
    Toast* t = Toast::Get();
    eng::Node* label = t->messageTransform.get();
    return label->activeInHierarchy() ? label->getComponent<eng::Text>()->text() : std::string();
  }
};

TEST_F(LayersTest, ToastLayerIsMadeOnceAboveEverythingAndSurvivesSceneChanges) {
  Toast* t = Toast::Get();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Toast::Get(), t);
  eng::Node* layer = t->node();
  EXPECT_TRUE(world().survives(layer));
  EXPECT_EQ(layer->getComponent<eng::Canvas>()->sortingOrder(), 1000);
  for (size_t i = 0; i < layer->childCount(); ++i) EXPECT_FALSE(layer->child(i)->activeSelf());

  Loading* l = Loading::Get();
  ASSERT_NE(l, nullptr);
  // One above the toast's 1000, so the loading cover is drawn over a toast.
  EXPECT_EQ(l->node()->getComponent<eng::Canvas>()->sortingOrder(), 1001);
  EXPECT_TRUE(world().survives(l->node()));
}

// A toast already in the scene is preferred, and as it belongs to that scene it does not survive a
// scene change.
TEST_F(LayersTest, SceneObjectNamedToastIsUsedInsteadOfTheResource) {
  eng::Node* own = world().createRoot("Toast");
  Toast* mine = own->addComponent<Toast>();
  EXPECT_EQ(Toast::Get(), mine);
  EXPECT_FALSE(world().survives(own));
}

TEST_F(LayersTest, ToastAskedForWhileOneShowsIsDropped) {
  struct Case {
    double secondAfter;  // seconds after the first toast
    bool secondShown;
  };
  // 1.2 s on screen, then 0.2 s of disappearing: both phases drop a new toast.
  const Case cases[] = {{0.5, false}, {1.3, false}, {1.5, true}};
  for (const Case& c : cases) {
    Toast::Message("第一条", 1.2f);
    EXPECT_EQ(shownText(), "第一条");
    run(c.secondAfter);
    Toast::Message("第二条", 1.2f);
    // Gives an accepted message up to 120 frames to appear. A dropped one lets the loop run out,
    // and the check below then finds no second text.
    for (int i = 0; i < 120; ++i) {
      frames();
      if (shownText() == "第二条") break;
    }
    EXPECT_EQ(shownText() == "第二条", c.secondShown) << c.secondAfter;
    run(3);
    EXPECT_EQ(shownText(), "") << "nothing was queued behind";
    EXPECT_FALSE(Toast::Get()->isShowing);
    EXPECT_TRUE(Toast::Get()->queue.empty());
  }
}

TEST_F(LayersTest, ToastDrivesTheShowParameterAndSizesTheBubbleToTheText) {
  Toast::Message("请先同意隐私协议", 1.2f);
  Toast* t = Toast::Get();
  auto* anim = t->node()->getComponent<eng::StateAnimator>();
  ASSERT_NE(anim, nullptr);
  EXPECT_TRUE(anim->getBool("show"));
  eng::Vec2 label = t->messageTransform->size();
  eng::Vec2 bubble = t->backgroundTransform->size();
  EXPECT_FLOAT_EQ(bubble.x, label.x + 20);
  EXPECT_FLOAT_EQ(bubble.y, label.y + 48);

  run(2);
  Toast::Message("微信登录失败，请检查网络后重试，或稍后再试一次", 1.2f);
  EXPECT_GT(t->messageTransform->size().x, label.x) << "a longer message makes a wider bubble";
  EXPECT_FLOAT_EQ(t->backgroundTransform->size().x, t->messageTransform->size().x + 20);
  // Falls between the end of the 1.2 s on screen and the end of the disappearing at 1.4 s, so the
  // parameter is already off while isShowing is still set.
  run(1.25);
  EXPECT_FALSE(anim->getBool("show"));
  EXPECT_TRUE(t->isShowing) << "still disappearing";
}

TEST_F(LayersTest, LoadingCoverIsNotCounted) {
  Loading::Show();
  Loading::Show();
  Loading* l = Loading::Get();
  eng::Node* layer = l->node();
  EXPECT_TRUE(l->isShowing);
  for (size_t i = 0; i < layer->childCount(); ++i) EXPECT_TRUE(layer->child(i)->activeSelf());
  run(0.25);
  float turned = l->circle->eulerAngles().z;
  EXPECT_NEAR(turned, 180, 1) << "one turn every 0.5 s, evenly, not faster for the second Show";
  // One Hide undoes both Shows.
  Loading::Hide();
  EXPECT_FALSE(l->isShowing);
  for (size_t i = 0; i < layer->childCount(); ++i) EXPECT_FALSE(layer->child(i)->activeSelf());
  run(0.2);
  EXPECT_FLOAT_EQ(l->circle->eulerAngles().z, turned) << "the spinner stops with the cover";
}

TEST_F(LayersTest, LoadingCoverTakesEveryTap) {
  Loading::Show();
  frames();
  // The topmost graphic hit at any point of the screen belongs to the cover.
  auto items = eng::buildDrawList(world());
  for (eng::Vec2 p : {eng::Vec2{5, 5}, eng::Vec2{540, 960}, eng::Vec2{1075, 1915}}) {
    const eng::DrawItem* top = nullptr;
    // The draw list runs from back to front, so walking it from the end makes the first hit the
    // topmost graphic.
    for (auto it = items.rbegin(); it != items.rend() && !top; ++it)
      if (it->graphic->raycastTarget() && it->graphic->hitTest(p)) top = &*it;
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(Loading::Get()->node()->isAncestorOf(top->node)) << p.x << "," << p.y;
  }
}

TEST_F(LayersTest, AToastLeavesTheButtonJustTappedInSight) {
  // The tap's height on the canvas (y up): on the bubble's own place, just above and below it,
  // high on the screen, and far from it.
  struct Case {
    float tapY;
    bool moves;
  } cases[] = {{660, true}, {740, true}, {580, true}, {1700, false}, {200, false}};
  Toast* t = Toast::Get();
  eng::Node* bg = t->backgroundTransform.get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tapY);
    tapAt({540, c.tapY});
    Toast::Message("提成金不足", 1.2f);
    run(0.5);  // the appear animation is over
    eng::Rect bubble = bg->worldRect();
    // The bubble's home is 300 below the middle of a canvas 1920 high: 960 - 300 = 660. Taps at
    // 580 and 740 are only 80 away and push it off, while 200 and 1700 leave it in place.
    bool home = std::abs(bg->localPosition().y - -300) < 0.5f;
    EXPECT_EQ(!home, c.moves);
    // A button up to 160 high under the finger stays clear of the bubble.
    EXPECT_TRUE(bubble.y >= c.tapY + 80 || bubble.y + bubble.h <= c.tapY - 80) << bubble.y << " " << bubble.h;
    EXPECT_LE(bubble.y + bubble.h, 1920 - 200) << "under the top bar";
    // The toast must be gone before the next case, or that case's message would be dropped.
    run(2);
  }
}

}  // namespace
}  // namespace farm::testing
