/*
 * Checks how nodes are looked up and ordered among siblings, and how anchors, pivots, sizes, scale
 * and rotation combine into rects and positions. Each test builds its own World, so nothing
 * carries over. Expected world values assume a canvas of 1080 by 1920 units, where a root with
 * default anchors has its pivot at the centre, (540, 960).
 */
#include <gtest/gtest.h>

#include "engine/scene/world.h"

using namespace eng;

TEST(NodePath, FindWalksDirectChildrenFirstMatchInactiveIncluded) {
  World w;
  Node* panel = w.createRoot("Panel");
  Node* bg = panel->createChild("Bg");
  Node* close = bg->createChild("btn_close");
  Node* second = bg->createChild("btn_close");
  bg->setActive(false);
  struct Case {
    const char* path;
    Node* expected;
  } cases[] = {{"Bg/btn_close", close}, {"Bg", bg}, {"", panel}, {"Bg/missing", nullptr},
               {"missing/btn_close", nullptr}, {"btn_close", nullptr}};
  for (auto& c : cases) EXPECT_EQ(panel->find(c.path), c.expected) << c.path;
  EXPECT_NE(second, close);
  EXPECT_EQ(close->path(), "Panel/Bg/btn_close");
}

TEST(NodeSiblings, LastAndFirstAndIndexMoves) {
  World w;
  Node* p = w.createRoot("p");
  Node* a = p->createChild("a");
  Node* b = p->createChild("b");
  Node* c = p->createChild("c");
  a->setAsLastSibling();
  EXPECT_EQ(p->child(2), a);
  c->setAsFirstSibling();
  EXPECT_EQ(p->child(0), c);
  // The order is c, b, a by now, so 3 - 2 = 1 is the index b already holds, and the call must
  // leave it there.
  b->setSiblingIndex(p->childCount() - 2);
  EXPECT_EQ(p->child(1), b);
}

// Resizing keeps the pivot where it is: the lower offset moves by delta × pivot, the upper one
// by delta × (1 − pivot).
TEST(RectTransform, SetSizeAroundThePivot) {
  struct Case {
    Vec2 pivot;
    Vec2 offsetMin, offsetMax;
  } cases[] = {{{0, 0}, {0, 0}, {120, 60}}, {{0.5f, 0.5f}, {-60, -30}, {60, 30}}, {{1, 1}, {-120, -60}, {0, 0}}};
  for (auto& c : cases) {
    World w;
    Node* n = w.createRoot("n");
    n->setPivot(c.pivot);
    n->setSizeDelta({100, 40});
    n->setAnchoredPosition({0, 0});
    n->setSize({120, 60});
    EXPECT_EQ(n->size(), (Vec2{120, 60}));
    EXPECT_EQ(n->offsetMin(), c.offsetMin);
    EXPECT_EQ(n->offsetMax(), c.offsetMax);
  }
}

TEST(RectTransform, StretchedChildFollowsParentAndWorldRectIsInCanvasUnits) {
  World w;
  Node* canvas = w.createRoot("Canvas");
  canvas->setAnchors({0, 0}, {1, 1});
  canvas->setSizeDelta({0, 0});
  Node* bar = canvas->createChild("bar");
  bar->setAnchors({0, 1}, {1, 1});  // across the top edge
  bar->setPivot({0.5f, 1});
  bar->setSizeDelta({-40, 100});
  EXPECT_EQ(canvas->worldRect(), (Rect{0, 0, 1080, 1920}));
  // The width is 1080 - 40 = 1040, centred at x 20, and the top pivot hangs the bar from 1920, so
  // y is 1820.
  EXPECT_EQ(bar->worldRect(), (Rect{20, 1820, 1040, 100}));
  canvas->setSizeDelta({-80, 0});
  // The canvas shrinks to 1000 and the bar keeps its -40, with no call on the bar itself.
  EXPECT_EQ(bar->size().x, 960);
}

TEST(Transform, LocalPositionIsPivotOffsetFromParentPivotAndWorldRoundTrips) {
  World w;
  Node* root = w.createRoot("root");
  root->setSizeDelta({400, 400});
  Node* child = root->createChild("child");
  child->setLocalPosition({10, 15, 0});
  EXPECT_EQ(child->worldPosition().xy(), (Vec2{550, 975}));
  root->setLocalScale(2);
  // The root's scale doubles the child's offset: 540 + 2 * 10 = 560 and 960 + 2 * 15 = 990.
  EXPECT_EQ(child->worldPosition().xy(), (Vec2{560, 990}));
  child->setWorldPosition({600, 1000, 0});
  // Going back divides by that scale: (600 - 540) / 2 = 30.
  EXPECT_NEAR(child->localPosition().x, 30, 1e-4);
  EXPECT_NEAR(child->localPosition().y, 20, 1e-4);
  // Re-parenting with keepWorld keeps the world position.
  Node* other = w.createRoot("other");
  other->setLocalPosition({-100, 0, 0});
  child->setParent(other, true);
  EXPECT_NEAR(child->worldPosition().x, 600, 1e-3);
  EXPECT_NEAR(child->worldPosition().y, 1000, 1e-3);
}

TEST(Transform, EulerZBeyondAFullTurnReadsBackWrapped) {
  World w;
  Node* n = w.createRoot("n");
  struct Case {
    // Angles read back from 0 up to 360: -90 + 360 = 270, and -1800 is five whole turns.
    float set, read;
  } cases[] = {{90, 90}, {-90, 270}, {-1800, 0}, {370, 10}, {725, 5}};
  for (auto& c : cases) {
    n->setEulerZ(c.set);
    EXPECT_NEAR(n->eulerAngles().z, c.read, 1e-2) << c.set;
  }
  n->setEulerAngles({0, 0, 90});
  Node* k = n->createChild("k");
  k->setLocalPosition({10, 0, 0});
  // A quarter turn carries the offset (10, 0) to (0, 10), so only y moves.
  EXPECT_NEAR(k->worldPosition().x, 540, 1e-3);
  EXPECT_NEAR(k->worldPosition().y, 970, 1e-3);
}
