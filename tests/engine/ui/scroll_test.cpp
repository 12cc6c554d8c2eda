/*
 * Drives a ScrollRect with simulated presses, moves, releases and wheel turns, then reads the
 * content's anchored y. Input goes through the PointerDispatcher, while inertia and the elastic
 * return advance only when a test runs late updates by hand. World y points up and the content
 * hangs from the top, so y grows from 0 at the top to 600 at the bottom. Drags are written as a
 * first move that passes the threshold and later moves that count.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ui_fixture.h"

using namespace eng;
using namespace uitest;

namespace {

// A 400 × 400 viewport at the canvas origin over a 400 × 1000 content anchored to its top.
struct ScrollFixture : ::testing::Test {
  World world;
  PointerDispatcher input{world};
  Node* canvas = canvasRoot(world, "Canvas");
  Node* view = imageBox(canvas, "View", {0, 0, 400, 400});
  Node* content = view->createChild("Content");
  ScrollRect* scroll = nullptr;
  std::vector<Vec2> changes;

  void SetUp() override {
    view->addComponent<Mask>();
    // Both anchors lie on the top edge and the pivot is the content's top centre, so anchored y is
    // the distance scrolled. A width delta of 0 makes the content as wide as the view, 400.
    content->setAnchors({0, 1}, {1, 1});
    content->setPivot({0.5f, 1});
    content->setSizeDelta({0, 1000});
    content->setAnchoredPosition({0, 0});
    scroll = view->addComponent<ScrollRect>();
    scroll->setContent(content);
    scroll->horizontal = false;
    scroll->addValueChangedListener([this](Vec2 v) { changes.push_back(v); });
    world.runStarts();
  }
  // Runs late updates only; starts have already run in SetUp.
  void frames(int n, float dt = 1.f / 60) {
    for (int i = 0; i < n; ++i) world.runLateUpdates(dt);
  }
  float y() const { return content->anchoredPosition().y; }
};

}  // namespace

TEST_F(ScrollFixture, NormalizedPositionIsOneAtTheTopAndSettingItFiresTheListener) {
  EXPECT_EQ(scroll->contentSize(), (Vec2{400, 1000}));
  EXPECT_EQ(scroll->viewSize(), (Vec2{400, 400}));
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);
  struct Case {
    // Scrolled distance is (1 - set) * 600, where 600 is content 1000 minus view 400: 0.25 gives
    // 450.
    float set, y;
  } cases[] = {{0, 600}, {0.5f, 300}, {1, 0}, {0.25f, 450}};
  for (auto& c : cases) {
    changes.clear();
    scroll->setVerticalNormalizedPosition(c.set);
    EXPECT_NEAR(y(), c.y, 1e-3) << c.set;
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), c.set, 1e-5);
    ASSERT_EQ(changes.size(), 1u) << c.set;
    EXPECT_NEAR(changes[0].y, c.set, 1e-5);
  }
  changes.clear();
  // The position is already 0.25 from the last case, so neither the call nor the following frame
  // may notify.
  scroll->setVerticalNormalizedPosition(0.25f);
  frames(1);
  EXPECT_TRUE(changes.empty());  // nothing moved
}

TEST_F(ScrollFixture, ADragCancelsTheClickOnTheRowUnderIt) {
  // The content spans canvas y -600 to 400, so 900 above its bottom is 300.
  Node* row = imageBox(content, "Row", {0, 900, 400, 100});  // canvas y 300..400
  int clicks = 0;
  auto* button = row->addComponent<Button>();
  button->addListener([&] { ++clicks; });

  input.press({200, 320});
  EXPECT_TRUE(button->isPressed());
  input.move({200, 345});  // past the threshold: the scroll area takes over from here
  EXPECT_TRUE(input.dragging());
  EXPECT_FALSE(button->isPressed());
  EXPECT_TRUE(scroll->isDragging());
  EXPECT_FLOAT_EQ(y(), 0);  // the content does not jump by the threshold
  input.move({200, 370});
  input.release({200, 370});
  EXPECT_EQ(clicks, 0);
  // Only the travel after the drag began counts: 370 - 345 = 25.
  EXPECT_FLOAT_EQ(y(), 25);
  EXPECT_FALSE(changes.empty());
  EXPECT_FALSE(scroll->isDragging());

  // Under the threshold it stays a click.
  input.press({200, 360});
  // A move of 3 across and 6 up is about 6.7 long, too short to begin a drag. The row has moved up
  // by 25, so 360 still hits it.
  input.move({203, 366});
  input.release({203, 366});
  EXPECT_EQ(clicks, 1);
  EXPECT_FLOAT_EQ(y(), 25);
}

TEST_F(ScrollFixture, ScrollsOnlyAlongItsDirection) {
  input.press({200, 200});
  input.move({260, 300});
  input.move({290, 400});
  input.release({290, 400});
  // The first move begins the drag; the second goes 30 across and 100 up, and only the vertical
  // part is applied.
  EXPECT_EQ(content->anchoredPosition(), (Vec2{0, 100}));
}

TEST_F(ScrollFixture, AnElasticEdgeRubberBandsAndSpringsBack) {
  input.press({200, 300});
  // Ten units down are enough to begin the drag, so the next move pulls by exactly 100.
  input.move({200, 290});
  input.move({200, 190});  // pulls the top 100 below the view's top
  float pulled = y();
  EXPECT_LT(pulled, 0);
  EXPECT_GT(pulled, -100);  // resisted
  input.release({200, 190});
  frames(1);
  EXPECT_GT(y(), pulled);
  // Two seconds of frames let the spring settle. The velocity has to reach exactly zero, not
  // merely become small, while the position may rest within 1 of the edge.
  frames(120);
  EXPECT_NEAR(y(), 0, 1);
  EXPECT_EQ(scroll->velocity(), (Vec2{}));

  // The same gesture in clamped mode must leave the content at the edge while the pointer is still
  // down, hence the check before the release.
  scroll->movementType = MovementType::Clamped;
  input.press({200, 300});
  input.move({200, 290});
  input.move({200, 190});
  EXPECT_NEAR(y(), 0, 1e-3);
  input.release({200, 190});
}

TEST_F(ScrollFixture, InertiaCarriesAFlingAndDecaysToAStop) {
  input.press({200, 50});
  for (int i = 1; i <= 6; ++i) {
    input.move({200, 50 + 15.f * i});
    // Pointer calls carry no time, so a frame after each move supplies it: 15 units per 1/60 s is
    // a speed of about 900.
    frames(1);
  }
  input.release({200, 140});
  float released = y();
  EXPECT_GT(scroll->velocity().y, 100);
  frames(1);
  EXPECT_GT(y(), released);
  frames(600);
  EXPECT_EQ(scroll->velocity(), (Vec2{}));
  EXPECT_LE(y(), 600 + 1);  // never beyond the bottom edge once settled

  // Back at the top, the same fling without inertia must stop where the pointer let go.
  scroll->inertia = false;
  scroll->setVerticalNormalizedPosition(1);
  input.press({200, 50});
  for (int i = 1; i <= 6; ++i) {
    input.move({200, 50 + 15.f * i});
    frames(1);
  }
  input.release({200, 140});
  float stopped = y();
  frames(10);
  EXPECT_FLOAT_EQ(y(), stopped);
}

TEST_F(ScrollFixture, TheWheelScrollsWhereThePointerIs) {
  scroll->scrollSensitivity = 30;
  // A wheel call has no position of its own and uses the one from the last move.
  input.move({900, 900});  // outside: nothing moves
  input.wheel({0, -1});
  EXPECT_FLOAT_EQ(y(), 0);
  input.move({200, 200});
  input.wheel({0, -1});
  EXPECT_FLOAT_EQ(y(), 30);
  input.wheel({0, 1});
  EXPECT_FLOAT_EQ(y(), 0);
}

TEST_F(ScrollFixture, AListWithAFittedVerticalGroupScrollsToItsLastRow) {
  auto* g = content->addComponent<VerticalLayoutGroup>();
  g->childForceExpandHeight = false;
  g->spacing = 10;
  content->addComponent<ContentSizeFitter>()->verticalFit = FitMode::Preferred;
  for (int i = 0; i < 8; ++i) content->createChild("row" + std::to_string(i))->addComponent<LayoutElement>()->preferredHeight = 100;
  layoutPass(world);
  // Eight rows of 100 and seven gaps of 10 make 870, leaving 870 - 400 = 470 to scroll. The fitter
  // sets this height during layout, so the pass has to come first.
  EXPECT_FLOAT_EQ(scroll->contentSize().y, 8 * 100 + 7 * 10);
  scroll->setVerticalNormalizedPosition(0);
  EXPECT_FLOAT_EQ(y(), 870 - 400);
  Node* last = content->find("row7");
  EXPECT_NEAR(last->worldRect().y, 0, 1e-3);
  // The rows and the content have no image, so the pointer falls through to the view's. That image
  // lets the area receive input between graphics.
  EXPECT_EQ(input.hit({200, 50}), view);  // rows carry no graphic
}

TEST_F(ScrollFixture, AListenerThatDestroysTheScrollAreaIsSafe) {
  // The destroy runs inside the scroll area's own notification, in mid drag. The rest of the
  // gesture and two frames follow before the node is flushed, so dispatcher and world must cope
  // with it going away.
  scroll->addValueChangedListener([this](Vec2) { world.destroy(view); });
  input.press({200, 100});
  input.move({200, 200});
  input.move({200, 250});
  input.release({200, 250});
  frames(2);
  world.flushDestroyed();
  EXPECT_EQ(world.findByName("View"), nullptr);
}
