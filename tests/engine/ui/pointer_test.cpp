/*
 * Feeds presses, moves and releases into a PointerDispatcher over small node trees and checks
 * which node gets which event. Probes append lines such as "A:enter" to one shared log, so the
 * order of events across nodes is checked too, while buttons count clicks in an int owned by the
 * test. Coordinates are canvas units with y growing upward, and a child's rect is placed from its
 * parent's lower left corner. The last two tests work without a dispatcher: one compares HitTester
 * with the draw list, the other checks the arithmetic of ScreenMapping.
 */
#include <gtest/gtest.h>

#include "ui_fixture.h"

using namespace eng;
using namespace uitest;

namespace {

using Lines = std::vector<std::string>;

struct PointerFixture : ::testing::Test {
  World world;
  // Built on world, so world has to be declared first: members are constructed in this order and
  // destroyed in reverse.
  PointerDispatcher input{world};
  Lines log;
  Node* canvas = canvasRoot(world, "Canvas");

  // The image gives the node something to hit and the Probe records what arrives. Each Probe gets
  // the address of the fixture's log, which is how events of different nodes end up in one
  // sequence.
  Node* probeBox(Node* parent, const std::string& name, Rect r, uint32_t kinds = kAllButDrag) {
    Node* n = imageBox(parent, name, r);
    n->addComponent<Probe>(&log, kinds);
    return n;
  }
  // The listener keeps the caller's pointer, so the counter has to live as long as clicks can
  // still arrive.
  Button* button(Node* parent, const std::string& name, Rect r, int* clicks) {
    Node* n = imageBox(parent, name, r);
    auto* b = n->addComponent<Button>();
    b->addListener([clicks] { ++*clicks; });
    return b;
  }
  // No move comes before the press, so the press itself has to bring the enter events up to date.
  void tap(Vec2 p) {
    input.press(p);
    input.release(p);
  }
};

}  // namespace

// Once A is pressed it keeps the up event wherever the pointer ends, here over nothing at (700,
// 700). Hover is tracked separately, which is why B and C still get their enter and exit. There is
// no "A:click" because the release was not over A.
TEST_F(PointerFixture, ReleaseGoesToThePressedNodeWhileOthersGetEnterAndExit) {
  probeBox(canvas, "A", {0, 0, 100, 100});
  probeBox(canvas, "B", {200, 0, 100, 100});
  probeBox(canvas, "C", {400, 0, 100, 100});
  input.press({50, 50});
  input.move({250, 50});
  input.move({450, 50});
  input.move({700, 700});
  input.release({700, 700});
  EXPECT_EQ(log, (Lines{"A:enter", "A:down", "A:exit", "B:enter", "B:exit", "C:enter", "C:exit", "A:up"}));
}

// Events run from the child outward. Moving from (50, 50) to (300, 300) leaves Knob but stays in
// Panel, so only Knob gets an exit; Panel's follows at (900, 900).
TEST_F(PointerFixture, HoverWithoutAPressFiresEnterAndExitOnEveryChangedAncestor) {
  Node* panel = probeBox(canvas, "Panel", {0, 0, 500, 500}, kPointerEnter | kPointerExit);
  probeBox(panel, "Knob", {0, 0, 100, 100}, kPointerEnter | kPointerExit);
  input.move({50, 50});
  input.move({300, 300});
  input.move({900, 900});
  EXPECT_EQ(log, (Lines{"Knob:enter", "Panel:enter", "Knob:exit", "Panel:exit"}));
  log.clear();
  input.move({50, 50});
  // Leaving has to end the hover of the whole chain at once, just as a move to an empty spot does.
  input.leave();
  EXPECT_EQ(log, (Lines{"Knob:enter", "Panel:enter", "Knob:exit", "Panel:exit"}));
}

TEST_F(PointerFixture, AClickNeedsTheReleaseOverThePressedButton) {
  int clicksA = 0, clicksB = 0;
  button(canvas, "A", {0, 0, 100, 100}, &clicksA);
  button(canvas, "B", {200, 0, 100, 100}, &clicksB);
  struct Case {
    const char* what;
    std::vector<Vec2> path;  // press at the first point, release at the last
    int a, b;
  } cases[] = {
      {"release on the same button", {{50, 50}, {50, 50}}, 1, 0},
      {"tiny slide inside it", {{50, 50}, {58, 52}}, 1, 0},
      {"release over the other button", {{50, 50}, {250, 50}}, 0, 0},
      {"release over nothing", {{50, 50}, {700, 700}}, 0, 0},
      {"leave and come back", {{50, 50}, {700, 700}, {60, 60}}, 1, 0},
      {"press on nothing, release on a button", {{700, 700}, {50, 50}}, 0, 0},
  };
  for (auto& c : cases) {
    clicksA = clicksB = 0;
    input.press(c.path.front());
    // Only the points between the first and the last are moves. A path of two points has none, so
    // there the release has to find the node under it by its own position.
    for (size_t i = 1; i + 1 < c.path.size(); ++i) input.move(c.path[i]);
    input.release(c.path.back());
    EXPECT_EQ(clicksA, c.a) << c.what;
    EXPECT_EQ(clicksB, c.b) << c.what;
  }
}

// The hit node and the node that takes the event can differ. The icon is on top at (20, 20), but
// its probe is disabled and the label has no handler, so the first tap climbs to the button. Once
// the probe is enabled it takes the tap and the button's count stays at 1.
TEST_F(PointerFixture, EventsGoToTheNearestAncestorThatTakesThem) {
  int clicks = 0;
  Button* b = button(canvas, "Btn", {0, 0, 200, 200}, &clicks);
  Node* label = box(b->node(), "Label", {0, 0, 200, 200});
  label->addComponent<Text>()->setRaycastTarget(true);
  Node* icon = imageBox(label, "Icon", {0, 0, 50, 50});
  auto* disabledProbe = icon->addComponent<Probe>(&log, kAllButDrag);
  disabledProbe->setEnabled(false);
  tap({20, 20});
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(input.hit({20, 20}), icon);
  disabledProbe->setEnabled(true);
  tap({20, 20});
  EXPECT_EQ(clicks, 1);
  // The pointer never left the icon, so there is no fresh enter.
  EXPECT_EQ(log, (Lines{"Icon:down", "Icon:up", "Icon:click"}));
}

// Back is the first sibling, so the later boxes lie over it at (50, 50). Each is ruled out for a
// different reason: target flag off, node inactive, graphic disabled, and a Text, which is no
// target by default.
TEST_F(PointerFixture, NonTargetsInactiveNodesAndDisabledGraphicsAreNeverHit) {
  Node* back = imageBox(canvas, "Back", {0, 0, 100, 100});
  Node* deco = imageBox(canvas, "Deco", {0, 0, 100, 100});
  deco->getComponent<Image>()->setRaycastTarget(false);
  Node* hidden = imageBox(canvas, "Hidden", {0, 0, 100, 100});
  hidden->setActive(false);
  Node* off = imageBox(canvas, "Off", {0, 0, 100, 100});
  off->getComponent<Image>()->setEnabled(false);
  box(canvas, "Text", {0, 0, 100, 100})->addComponent<Text>();
  EXPECT_EQ(input.hit({50, 50}), back);
  EXPECT_EQ(input.hit({150, 50}), nullptr);
}

TEST_F(PointerFixture, ACoverOnTheLoadingCanvasBlocksTheButtonUnderIt) {
  // The cover's root comes first in tree order: the sorting order must still win.
  Node* loading = canvasRoot(world, "Loading", 1001);
  loading->setAsFirstSibling();
  Node* cover = imageBox(loading, "Cover", {0, 0, 1080, 1920});
  // Zero alpha makes the cover invisible, yet it must still catch the tap.
  cover->getComponent<Image>()->setColor({0, 0, 0, 0});
  Node* toast = canvasRoot(world, "Toast", 1000);
  box(toast, "Label", {0, 0, 1080, 1920})->addComponent<Text>();  // not a target
  int clicks = 0;
  button(canvas, "Btn", {0, 0, 500, 500}, &clicks);
  tap({100, 100});
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(input.hit({100, 100}), cover);
  // With the loading canvas inactive the same tap reaches the button, although Toast at order 1000
  // still lies above: its label is not a target.
  loading->setActive(false);
  tap({100, 100});
  EXPECT_EQ(clicks, 1);
}

// View spans y 500 to 800 on the canvas. Row0 covers 700 to 800 and Row1 covers 750 to 850, so at
// 790 both contain the point and the later sibling wins. At 830 only Row1's clipped part is there,
// and the hit falls through to Back.
TEST_F(PointerFixture, AMaskHidesClippedRowsFromHits) {
  Node* back = imageBox(canvas, "Back", {0, 0, 1080, 1920});
  Node* view = imageBox(canvas, "View", {0, 500, 400, 300});
  view->addComponent<Mask>()->setShowMaskGraphic(false);
  Node* row0 = imageBox(view, "Row0", {0, 200, 400, 100});
  Node* row1 = imageBox(view, "Row1", {0, 250, 400, 100});  // half outside the top
  imageBox(view, "Row2", {0, -150, 400, 100});                // wholly below the view
  EXPECT_EQ(input.hit({200, 720}), row0);
  EXPECT_EQ(input.hit({200, 790}), row1);
  EXPECT_EQ(input.hit({200, 830}), back);  // row1 is there, clipped away
  EXPECT_EQ(input.hit({200, 400}), back);  // row2 is there, clipped away
  EXPECT_EQ(input.hit({200, 550}), view);  // a hidden mask graphic still takes hits
}

TEST_F(PointerFixture, AClickHandlerThatDestroysItsPanelIsSafe) {
  Node* panel = imageBox(canvas, "Panel", {0, 0, 600, 600});
  panel->addComponent<Probe>(&log, kPointerEnter | kPointerExit);
  int clicks = 0, after = 0;
  Button* b = button(panel, "Close", {0, 0, 100, 100}, &clicks);
  // Runs in the middle of the click, between two other listeners. The one after it must still be
  // called, so destroying the panel may not cut the listener list short.
  b->addListener([&] { world.destroy(panel); });
  b->addListener([&] { ++after; });  // e.g. the click sound still plays
  tap({50, 50});
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(after, 1);
  input.move({60, 60});
  // Checked before flushDestroyed: a destroyed node stops taking hits at once, not only when it is
  // flushed.
  EXPECT_EQ(input.hit({50, 50}), nullptr);
  world.flushDestroyed();
  // After the flush the dispatcher must no longer use the panel or button it last hovered and
  // pressed.
  input.move({70, 70});
  tap({50, 50});
  EXPECT_EQ(log, (Lines{"Panel:enter"}));  // a destroyed node gets no exit
}

TEST_F(PointerFixture, HandlersThatDestroyTheNextTargetDuringOneSampleAreSkipped) {
  Node* a = probeBox(canvas, "A", {0, 0, 100, 100});
  Node* b = probeBox(canvas, "B", {200, 0, 100, 100});
  // A's exit destroys B just before B would get its enter.
  struct Killer : Component, PointerHandler {
    Killer() : PointerHandler(kPointerExit) {}
    Node* victim = nullptr;
    void onPointerExit(const PointerEvent&) override { node()->world().destroy(victim); }
  };
  a->addComponent<Killer>()->victim = b;
  input.move({50, 50});
  // One move yields A's exit and then B's enter. B is destroyed in between, so its enter has to be
  // dropped although B was already found as the new target.
  input.move({250, 50});
  EXPECT_EQ(log, (Lines{"A:enter", "A:exit"}));
  world.flushDestroyed();
  input.move({260, 50});
  EXPECT_EQ(input.hit({260, 50}), nullptr);
}

TEST_F(PointerFixture, PollingReportsHeldPressMotionKeysAndScreenPixels) {
  // This mapping halves canvas units, so the position (110, 130) reads as (55, 65) on the screen.
  input.setScreenMapping(ScreenMapping::fit({540, 960}, world.designSize()));
  input.beginFrame();
  input.move({100, 100});
  input.press({100, 100});
  input.move({110, 130});
  input.keyDown(Key::F2);
  EXPECT_TRUE(input.held());
  EXPECT_TRUE(input.pressedThisFrame());
  EXPECT_TRUE(input.keyPressedThisFrame(Key::F2));
  EXPECT_FALSE(input.keyPressedThisFrame(Key::F1));
  EXPECT_EQ(input.position(), (Vec2{110, 130}));
  EXPECT_EQ(input.screenPosition(), (Vec2{55, 65}));
  // A new frame clears what happened in the last one, the press and the key, but not the held
  // state. Motion counts from here: (110, 130) to (120, 130) is (10, 0), or (5, 0) in screen
  // pixels.
  input.beginFrame();
  input.move({120, 130});
  EXPECT_TRUE(input.held());
  EXPECT_FALSE(input.pressedThisFrame());
  EXPECT_FALSE(input.keyPressedThisFrame(Key::F2));
  EXPECT_EQ(input.motionThisFrame(), (Vec2{10, 0}));
  EXPECT_EQ(input.screenMotionThisFrame(), (Vec2{5, 0}));
  input.release({120, 130});
  EXPECT_FALSE(input.held());
  EXPECT_TRUE(input.releasedThisFrame());
}

// The hit test walks the tree instead of building the draw list; over a stack of layers (sorting
// orders out of tree order, a nested canvas that overrides sorting and one that does not, a
// disabled canvas), nested masks, a rotated and a scaled node, non-targets, zero alpha,
// disabled graphics, inactive nodes and several graphics on one node, it must answer what the
// draw list tried from the top answers, at every point of a grid.
TEST(HitTester, AnswersWhatTheDrawListAnswersFromTheTop) {
  World world;
  Node* main = canvasRoot(world, "Main", 0);
  Node* top = canvasRoot(world, "Top", 5);
  top->setAsFirstSibling();
  Node* under = canvasRoot(world, "Under", -1);
  imageBox(under, "Floor", {0, 0, 1080, 1920});
  Node* off = canvasRoot(world, "Off", 9);
  imageBox(off, "Hidden", {0, 0, 1080, 1920});
  off->getComponent<Canvas>()->setEnabled(false);
  Node* panel = imageBox(main, "Panel", {100, 100, 800, 1200});
  panel->addComponent<Text>()->setRaycastTarget(true);  // a second graphic on the node
  Node* view = imageBox(panel, "View", {50, 50, 500, 600});
  view->addComponent<Mask>()->setShowMaskGraphic(false);
  Node* inner = imageBox(view, "Inner", {100, 100, 300, 300});
  inner->addComponent<Mask>();
  imageBox(inner, "Cut", {-50, -50, 500, 200});
  Node* lifted = imageBox(view, "Lifted", {300, 400, 400, 400});  // half outside the mask
  lifted->addComponent<Canvas>()->setSortingOrder(3);
  lifted->getComponent<Canvas>()->setOverrideSorting(true);
  imageBox(lifted, "LiftedChild", {100, 100, 100, 100});
  Node* sunk = imageBox(panel, "Sunk", {0, 0, 300, 300});  // drawn under the floor
  sunk->addComponent<Canvas>()->setSortingOrder(-2);
  sunk->getComponent<Canvas>()->setOverrideSorting(true);
  Node* inPlace = imageBox(panel, "InPlace", {600, 700, 150, 150});
  // No override is set here, so the 100 must not lift this node above Top, whose order is 5.
  inPlace->addComponent<Canvas>()->setSortingOrder(100);
  Node* turned = imageBox(panel, "Turned", {400, 900, 300, 100});
  turned->setEulerZ(35);
  Node* grown = imageBox(main, "Grown", {700, 1400, 100, 100});
  grown->setLocalScale(2.5f);
  imageBox(main, "Deco", {0, 1500, 600, 200})->getComponent<Image>()->setRaycastTarget(false);
  imageBox(main, "Clear", {0, 1700, 600, 100})->getComponent<Image>()->setColor({1, 1, 1, 0});
  imageBox(main, "Disabled", {0, 1800, 600, 100})->getComponent<Image>()->setEnabled(false);
  imageBox(main, "Inactive", {0, 1650, 600, 100})->setActive(false);
  imageBox(top, "Badge", {800, 1000, 200, 200});
  Node* topView = imageBox(top, "TopView", {0, 200, 200, 200});
  topView->addComponent<Mask>();
  imageBox(topView, "Overflow", {0, 0, 600, 100});

  HitTester tester;
  int hits = 0;
  for (float y = 5; y < 1920; y += 37)
    for (float x = 5; x < 1080; x += 29) {
      Node* expected = nullptr;
      auto items = buildDrawList(world);
      // The list runs from bottom to top, so walking it backwards and stopping at the first
      // graphic that accepts the point gives the topmost one. The clip is tested apart from the
      // graphic's own shape.
      for (auto it = items.rbegin(); it != items.rend() && !expected; ++it)
        if (it->graphic->raycastTarget() && (!it->clipped || it->clip.contains({x, y})) && it->graphic->hitTest({x, y}))
          expected = it->node;
      Node* got = tester.hit(world, {x, y});
      ASSERT_EQ(got, expected) << "at " << x << ", " << y << ": " << (got ? got->name() : "nothing") << " instead of "
                               << (expected ? expected->name() : "nothing");
      // Floor covers the whole canvas and would make the count meaningless, so only hits on other
      // nodes are counted.
      hits += expected && expected->name() != "Floor";
    }
  EXPECT_GT(hits, 100);
}

// The height limits the scale: 1080 / 1920 is 0.5625. The canvas is then 607.5 wide, which leaves
// 236.25 on each side.
TEST(ScreenMappingFit, LetterboxesAndRoundTrips) {
  ScreenMapping m = ScreenMapping::fit({1080, 1080}, {1080, 1920});
  EXPECT_FLOAT_EQ(m.scale, 1080.f / 1920);
  EXPECT_FLOAT_EQ(m.offset.x, (1080 - 1080 * m.scale) / 2);
  Vec2 back = m.toCanvas(m.toScreen({300, 400}));
  EXPECT_NEAR(back.x, 300, 1e-3);
  EXPECT_NEAR(back.y, 400, 1e-3);
}
