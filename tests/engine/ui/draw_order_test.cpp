/*
 * Builds small node trees and checks the flat list buildDrawList makes of them: its order, the
 * nodes it leaves out, and the colour, clip and paint flag of its items. The ordering tests reduce
 * the list to node names through order, while the alpha and mask tests read the items directly.
 */
#include <gtest/gtest.h>

#include "ui_fixture.h"

using namespace eng;
using namespace uitest;

namespace {

std::vector<std::string> order(const World& w) {
  std::vector<std::string> out;
  for (auto& item : buildDrawList(w)) out.push_back(item.node->name());
  return out;
}

using Names = std::vector<std::string>;

}  // namespace

TEST(DrawOrder, RootCanvasesGoBySortingOrderThenTreeOrder) {
  struct Case {
    // Equal values keep creation order: {1000, 0, 1000, 0} gives c1, c3 and then c0, c2.
    std::vector<int> orders;  // of roots "c0", "c1", ... in creation order
    Names expected;
  } cases[] = {
      {{0, 1000, 1001}, {"c0", "c1", "c2"}},
      {{1001, 0, 1000}, {"c1", "c2", "c0"}},
      {{0, 0, 0}, {"c0", "c1", "c2"}},
      {{1000, 0, 1000, 0}, {"c1", "c3", "c0", "c2"}},
      {{-5, 0}, {"c0", "c1"}},
  };
  for (auto& c : cases) {
    World w;
    for (size_t i = 0; i < c.orders.size(); ++i)
      canvasRoot(w, "c" + std::to_string(i), c.orders[i])->addComponent<Image>();
    EXPECT_EQ(order(w), c.expected);
  }
}

TEST(DrawOrder, FollowsSiblingOrderDepthFirstAndMovesWithSetAsLastSibling) {
  World w;
  Node* canvas = canvasRoot(w, "Canvas");
  Node* x = imageBox(canvas, "X", {0, 0, 10, 10});
  imageBox(x, "X1", {0, 0, 5, 5});
  imageBox(canvas, "Y", {0, 0, 10, 10});
  Node* z = imageBox(canvas, "Z", {0, 0, 10, 10});
  EXPECT_EQ(order(w), (Names{"X", "X1", "Y", "Z"}));
  x->setAsLastSibling();
  // X1 travels with its parent, since a subtree is listed as one run.
  EXPECT_EQ(order(w), (Names{"Y", "Z", "X", "X1"}));
  z->setAsFirstSibling();
  EXPECT_EQ(order(w), (Names{"Z", "Y", "X", "X1"}));
  // The index is the final position: Z goes from 0 to 1 in Z, Y, X and so ends up behind Y.
  z->setSiblingIndex(1);
  EXPECT_EQ(order(w), (Names{"Y", "Z", "X", "X1"}));
}

TEST(DrawOrder, NestedCanvasesDrawInPlaceUnlessTheyOverrideSorting) {
  World w;
  Node* main = canvasRoot(w, "Main", 0);
  Node* panel = imageBox(main, "Panel", {0, 0, 10, 10});
  Node* guide = imageBox(panel, "Guide", {0, 0, 10, 10});
  guide->addComponent<Canvas>()->setSortingOrder(2000);  // no override: stays in place
  Node* pop = imageBox(main, "Pop", {0, 0, 10, 10});
  imageBox(main, "After", {0, 0, 10, 10});
  canvasRoot(w, "Toast", 1000)->addComponent<Image>();
  EXPECT_EQ(order(w), (Names{"Panel", "Guide", "Pop", "After", "Toast"}));

  auto* popCanvas = pop->addComponent<Canvas>();
  // With the override Pop leaves its place in Main and sorts against the root canvases: 1500 puts
  // it after Toast (1000), 500 between Main (0) and Toast.
  popCanvas->setOverrideSorting(true);
  popCanvas->setSortingOrder(1500);
  EXPECT_EQ(order(w), (Names{"Panel", "Guide", "After", "Toast", "Pop"}));
  popCanvas->setSortingOrder(500);
  EXPECT_EQ(order(w), (Names{"Panel", "Guide", "After", "Pop", "Toast"}));
}

TEST(DrawOrder, SkipsInactiveNodesDisabledGraphicsAndThingsOutsideCanvases) {
  World w;
  Node* canvas = canvasRoot(w, "Canvas");
  Node* hidden = imageBox(canvas, "Hidden", {0, 0, 10, 10});
  imageBox(hidden, "UnderHidden", {0, 0, 10, 10});
  hidden->setActive(false);
  Node* off = imageBox(canvas, "Off", {0, 0, 10, 10});
  off->getComponent<Image>()->setEnabled(false);
  imageBox(canvas, "Shown", {0, 0, 10, 10});
  w.createRoot("NoCanvas")->addComponent<Image>();
  Node* disabledCanvas = canvasRoot(w, "DisabledCanvas");
  disabledCanvas->addComponent<Image>();
  // The image on this root is still enabled; losing its canvas is what removes it.
  disabledCanvas->getComponent<Canvas>()->setEnabled(false);
  EXPECT_EQ(order(w), (Names{"Shown"}));
}

TEST(DrawOrder, AlphaMultipliesGroupAlphasColourAndTint) {
  World w;
  Node* canvas = canvasRoot(w, "Canvas");
  canvas->setGroupAlpha(0.5f);
  Node* mid = box(canvas, "Mid", {0, 0, 10, 10});
  mid->setGroupAlpha(0.4f);
  Node* leaf = imageBox(mid, "Leaf", {0, 0, 10, 10});
  auto* img = leaf->getComponent<Image>();
  img->setColor({1, 0.5f, 1, 0.5f});
  img->setTint({0.5f, 1, 1, 1});
  auto items = buildDrawList(w);
  ASSERT_EQ(items.size(), 1u);
  // Group alphas multiply down the tree, even through Mid, which draws nothing: 0.5 * 0.4 * 0.5 =
  // 0.1. They leave red and green alone, which come from colour times tint.
  EXPECT_FLOAT_EQ(items[0].color.a, 0.5f * 0.4f * 0.5f);
  EXPECT_FLOAT_EQ(items[0].color.r, 0.5f);
  EXPECT_FLOAT_EQ(items[0].color.g, 0.5f);
  EXPECT_EQ(items[0].graphic, img);
}

TEST(DrawOrder, MasksClipTheirSubtreeAndIntersectWhenNested) {
  World w;
  Node* canvas = canvasRoot(w, "Canvas");
  Node* outer = imageBox(canvas, "Outer", {100, 100, 200, 200});
  outer->addComponent<Mask>();
  Node* inner = box(outer, "Inner", {150, 50, 100, 100});  // sticks out to the right
  inner->addComponent<Mask>()->setShowMaskGraphic(false);
  inner->addComponent<Image>();
  imageBox(inner, "Row", {0, 0, 10, 10});
  imageBox(canvas, "Free", {0, 0, 10, 10});
  auto items = buildDrawList(w);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_TRUE(items[0].clipped);
  EXPECT_EQ(items[0].clip, (Rect{100, 100, 200, 200}));
  EXPECT_EQ(items[1].node, inner);
  EXPECT_FALSE(items[1].paint);
  // Inner starts at 100 + 150 = 250 and 100 + 50 = 150 and would reach x = 350, but Outer ends at
  // 300, so the shared clip is 50 wide. Inner itself stays in the list with paint off.
  EXPECT_EQ(items[2].clip, (Rect{250, 150, 50, 100}));
  EXPECT_TRUE(items[2].paint);
  EXPECT_FALSE(items[3].clipped);
}
