// The small visual effects: the capped fill bar, the outline, and the reveal brush.
#include <gtest/gtest.h>

#include <string>

#include "client/widgets/image_ext.h"
#include "client/widgets/outline_ext.h"
#include "client/widgets/texture_change_helper.h"
#include "client/widgets/effects.h"
#include "engine/render/renderer.h"
#include "engine/scene/node.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "tests/client/ui/fixture.h"

namespace farm {
namespace {

// Strip holds four column edges, which bound the left cap, the middle and the right cap. At fill
// 0.1 the 200-wide bar shows 20 units: each cap gets 10 of them and samples 10 of the sprite's 100
// columns, so u runs 0 to 0.1 and 0.9 to 1 and nothing is squeezed. From 0.25 on the caps keep
// their full 20 and 30, and only the middle piece grows.
TEST(ImageExtStrip, FillsUpToTheAmountWithUndistortedCapsAndShrinksBothCapsBelowTheirShare) {
  struct Case {
    const char* what;
    float width, left, right, fill;
    // Edges from left to right: x in the bar's own units, u as a fraction of the sprite's width.
    float x[4], u[4];
  } cases[] = {
      // 200 wide, caps 20 + 30 of a 100-pixel sprite: the caps take a quarter of the width.
      {"empty", 200, 20, 30, 0, {0, 0, 0, 0}, {0, 0, 1, 1}},
      {"below the caps' share", 200, 20, 30, 0.1f, {0, 10, 10, 20}, {0, 0.1f, 0.9f, 1}},
      {"exactly the caps", 200, 20, 30, 0.25f, {0, 20, 20, 50}, {0, 0.2f, 0.7f, 1}},
      {"half", 200, 20, 30, 0.5f, {0, 20, 70, 100}, {0, 0.2f, 0.7f, 1}},
      {"full", 200, 20, 30, 1, {0, 20, 170, 200}, {0, 0.2f, 0.7f, 1}},
      // Caps wider than the rect are scaled down together; their texture columns are not.
      {"caps wider than the bar", 40, 30, 30, 1, {0, 20, 20, 40}, {0, 0.3f, 0.7f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageExt::Strip s = ImageExt::Compute(c.width, 30, {c.left, 0, c.right, 0}, {100, 30}, c.fill);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(s.x[i], c.x[i], 1e-4) << "x" << i;
      EXPECT_NEAR(s.u[i], c.u[i], 1e-4) << "u" << i;
    }
  }
}

class Effects : public testing::UiTest {
 protected:
  // Runs before each test body, so the effect types are in the app's registry before a test adds
  // one to a node.
  Effects() { registerEffectComponents(app().registry()); }
  eng::Node* Root(const char* name, eng::Vec2 size) {
    eng::Node* n = world().createRoot(name);
    n->setSizeDelta(size);
    return n;
  }
};

TEST_F(Effects, ImageExtReplacesTheSlicedMeshByThreeQuadsAndLeavesOtherImagesAlone) {
  eng::Node* n = Root("bar", {200, 30});
  auto* img = n->addComponent<eng::Image>();
  img->setSprite("plot_bar_fill");
  img->setBorder({20, 0, 30, 0});
  img->setFillAmount(0.5f);
  auto* ext = n->addComponent<ImageExt>();
  const eng::GraphicEffect* effect = eng::graphicEffect(*n);
  ASSERT_EQ(effect, ext);
  std::vector<eng::MeshQuad> quads;
  eng::Rect r = n->localRect();
  // Refused because the image has not been given the Sliced type yet; the same call succeeds once
  // the type is set.
  EXPECT_FALSE(effect->modifyMesh(*img, r, {{100, 30}, {}}, quads)) << "a simple image keeps its mesh";
  img->setType(eng::ImageType::Sliced);
  ASSERT_TRUE(effect->modifyMesh(*img, r, {{100, 30}, {}}, quads));
  // Stops the test here on a wrong count, since the loop below indexes three quads.
  ASSERT_EQ(quads.size(), 3u);
  // The same edges as the "half" case of the strip test: 100 units filled, 20 and 30 of them caps.
  // They are offsets from r.x, as the local rect need not start at 0.
  const float xs[4] = {0, 20, 70, 100};
  for (int i = 0; i < 3; ++i) {
    // Corner 0 lies on a quad's left edge, corner 2 on its right and corner 1 at the far end in y.
    // Each quad starts where the one before it ended, so the strip has no gaps.
    EXPECT_FLOAT_EQ(quads[i].pos[0].x, r.x + xs[i]);
    EXPECT_FLOAT_EQ(quads[i].pos[2].x, r.x + xs[i + 1]);
    EXPECT_FLOAT_EQ(quads[i].pos[0].y, r.y);
    EXPECT_FLOAT_EQ(quads[i].pos[1].y, r.y + r.h);
  }
}

TEST_F(Effects, OutlineExtOutlinesTextWhileEnabledAndHandsPicturesTheirOutline) {
  eng::Node* label = Root("label", {300, 80});
  auto* text = label->addComponent<eng::Text>();
  auto* outline = label->addComponent<OutlineExt>();
  outline->OutlineColor = {1, 0.5f, 0, 1};
  outline->OutlineWidth = 3;
  // Carries the two settings over to the Text on the same node, which keeps an outline of its own.
  outline->_Refresh();
  EXPECT_TRUE(text->outline().enabled);
  EXPECT_EQ(text->outline().width, 3);
  // Switching the component off or on reaches the text at once, with no further _Refresh.
  outline->setEnabled(false);
  EXPECT_FALSE(text->outline().enabled);
  EXPECT_EQ(eng::graphicEffect(*label), nullptr) << "a disabled effect is not asked";
  outline->setEnabled(true);
  EXPECT_TRUE(text->outline().enabled);
  // A picture has no outline of its own to write into, so the settings are handed out as an
  // optional value, checked before it is read.
  auto o = outline->outline();
  ASSERT_TRUE(o);
  EXPECT_EQ(o->width, 3);
  EXPECT_EQ(o->color, (eng::Color{1, 0.5f, 0, 1}));
}

TEST_F(Effects, ThePictureOutlineIsDrawnAroundTheSpritesShapeOnly) {
  auto fonts = eng::FontLibrary::open();
  ASSERT_TRUE(fonts.ok());
  eng::SpriteStore sprites(app().options().assets / "art");
  eng::UiContext ui;
  ui.setSpriteInfo(&sprites);
  // A world of its own with its own UiContext, so the picture holds nothing but the two coins.
  eng::World w;
  w.provide<eng::UiContext>(&ui);
  eng::Node* canvas = w.createRoot("Canvas");
  canvas->setAnchors({0, 0}, {1, 1});
  canvas->setSizeDelta({0, 0});
  canvas->addComponent<eng::Canvas>();
  // Anchors and pivot at 0 make the position the rect's low corner: the outlined coin covers x 600
  // to 728 and y 1000 to 1128, with its mid-height at 1064.
  auto place = [&](const char* name, float x) {
    eng::Node* n = canvas->createChild(name);
    n->setAnchors({0, 0}, {0, 0});
    n->setPivot({0, 0});
    n->setSizeDelta({128, 128});
    n->setAnchoredPosition({x, 1000});
    n->addComponent<eng::Image>()->setSprite("coin");
    return n;
  };
  place("plain", 200);
  auto* outline = place("outlined", 600)->addComponent<OutlineExt>();
  outline->OutlineColor = {0, 0, 1, 1};
  outline->OutlineWidth = 6;
  auto r = eng::Renderer::offscreen(1080, 1920, sprites, **fonts);
  ASSERT_TRUE(r.ok());
  (*r)->render(w);
  auto shot = (*r)->capture();
  ASSERT_TRUE(shot.ok());
  // The coin is round: just left of its rim at mid-height lies the outline, the rect's corner
  // stays clear; the plain coin has neither.
  auto at = [&](float x, float y) { return shot->getPixel(int(x), int(y)); };
  // The coin's rim starts 5 px inside its rect: the outline covers the 6 px before it.
  eng::Rgba8 edge = at(602, 1064), corner = at(602, 1126), plainEdge = at(202, 1064), beyond = at(597, 1064);
  // The rim starts near x 605, so a 6-wide outline spans about 599 to 605. The sample at 602 falls
  // inside it, and the one at 597 just beyond it.
  EXPECT_GT(edge.b, 200) << int(edge.r) << "," << int(edge.g) << "," << int(edge.b);
  EXPECT_LT(edge.r, 60);
  EXPECT_LT(corner.b, 200) << "the outline follows the shape, not the rect";
  EXPECT_LT(plainEdge.b, 200);
  EXPECT_LT(beyond.b, 60) << "no wider than its width";
}

class Brush : public testing::UiTest {
 protected:
  // Sets the target node and the radius before Setup builds the working picture. The picture
  // member is overwritten by each call, so it refers to the latest helper's image.
  TextureChangeHelper* Make(int w, int h, eng::Rgba8 before, eng::Rgba8 after, int radius = 10) {
    eng::Node* n = world().createRoot("reveal");
    picture = n->addComponent<eng::Image>();
    auto* helper = n->addComponent<TextureChangeHelper>();
    helper->_renderer = eng::Ref<eng::Node>(n);
    helper->_radius = radius;
    helper->Setup(eng::Bitmap(w, h, before), eng::Bitmap(w, h, after));
    return helper;
  }
  eng::Image* picture = nullptr;
};

TEST_F(Brush, AQuickSwipeWipesALineBetweenItsSamplesNotDots) {
  // One frame's move crosses most of the card: the texels halfway got the brush too.
  const eng::Rgba8 black{0, 0, 0, 255}, white{255, 255, 255, 255};
  TextureChangeHelper* helper = Make(200, 100, black, white, 10);
  eng::Node* card = helper->node();
  card->addComponent<eng::Canvas>();
  // The card has the bitmap's size, so one unit of pointer travel is one texel.
  card->setSize({200, 100});
  auto* input = card->addComponent<Shubiao>();
  input->helper = eng::Ref<TextureChangeHelper>(helper);
  frames();
  eng::Rect r = card->worldRect();
  auto& pointer = app().pointer();
  // Each pointer event gets a beginFrame before it and frames() after it, so press, move and
  // release are handled one at a time and the move arrives as a single jump of 160 texels.
  pointer.beginFrame();
  pointer.press({r.x + 20, r.y + 50});
  frames();
  pointer.beginFrame();
  pointer.move({r.x + 180, r.y + 50});
  frames();
  pointer.beginFrame();
  pointer.release({r.x + 180, r.y + 50});
  frames();
  // Brushes of radius 10 at the two ends alone would leave 60, 100 and 140 black. The check is for
  // "not black" rather than white, as one pass need not reveal a texel fully.
  for (int x : {20, 60, 100, 140, 180})
    EXPECT_NE(helper->Working()->getPixel(x, 50), black) << "texel " << x << " of the swipe";
  // Row 90 is 40 texels from the stroke's row, four times the radius.
  EXPECT_EQ(helper->Working()->getPixel(100, 90), black) << "away from the stroke";
}

// A full disc of radius 10 holds 317 whole offsets; leaving out +10 on either axis drops (10, 0)
// and (0, 10), which gives 315. On the corner, the quadrant with both offsets at 0 or above holds
// 90, and the same two drop out for 88.
TEST_F(Brush, StrokesOfRadiusTenCountTheirTexelsAndKeepTheTimerUp) {
  const eng::Rgba8 black{0, 0, 0, 255}, white{255, 255, 255, 255};
  struct Case {
    const char* what;
    int w, h;
    eng::Vec2 at;
    int changed;
    float result;
  } cases[] = {
      // Offsets -10..9 on both axes within distance 10 of the centre.
      {"a stroke in the middle", 64, 64, {0.5f, 0.5f}, 315, 1},
      // Only the quarter inside the picture exists.
      {"a stroke on the corner", 64, 64, {0, 0}, 88, 1},
      // Nine texels are not more than 0.1 × 10²: the timer is not raised.
      {"a picture of nine texels", 3, 3, {0.5f, 0.5f}, 9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextureChangeHelper* helper = Make(c.w, c.h, black, white);
    EXPECT_EQ(picture->sprite(), helper->WorkingName());
    EXPECT_EQ(helper->SetRayCheck(c.at), c.result);
    EXPECT_EQ(helper->lastStrokeCount, c.changed);
    EXPECT_EQ(helper->_changePixelCount, c.changed) << "black to white is never near";
    // Progress is the counted share of all texels: 315 of 4096 is about 0.077, while the
    // nine-texel picture reaches 1 though its timer stays at 0.
    EXPECT_FLOAT_EQ(helper->Process(), float(c.changed) / float(c.w * c.h));
    world().destroy(helper->node());
    frames();
  }
}

// Grey 100 and the revealed colour differ by 10 levels in value and about 23 of 255 in saturation,
// both inside the limits tested in IsNearColorAtItsThresholds. The stroke therefore alters texels
// and raises the timer but adds nothing to the progress.
TEST_F(Brush, TheTimerRunsDownAndAStrokeNearTheRevealedColourChangesWithoutCounting) {
  TextureChangeHelper* helper = Make(64, 64, {100, 100, 100, 255}, {110, 100, 100, 255});
  EXPECT_EQ(helper->SetRayCheck({0.5f, 0.5f}), 1);
  EXPECT_GT(helper->lastStrokeCount, 10);
  EXPECT_EQ(helper->_changePixelCount, 0) << "the texels were near the revealed colour already";
  EXPECT_TRUE(helper->CheckIsChange(32, 32, {110, 100, 100, 255}));
  // Strokes on the same spot change fewer texels each time, each of more than ten keeping the
  // timer at 1; once one changes ten or fewer, the result is the timer as it stands.
  for (int i = 0; i < 60 && helper->lastStrokeCount > 10; ++i) helper->SetRayCheck({0.5f, 0.5f});
  ASSERT_LE(helper->lastStrokeCount, 10);
  // The last stroke of more than ten texels left the timer at 1, so 0.4 seconds bring it to about
  // 0.6; the tolerance allows for whole frame steps.
  run(0.4);
  EXPECT_NEAR(helper->_dirtyTimer, 0.6f, 0.02f);
  EXPECT_NEAR(helper->SetRayCheck({0.5f, 0.5f}), 0.6f, 0.02f);
  // Longer than the 0.6 seconds left, so the timer has to stop at 0 on the way.
  run(1.5);
  EXPECT_EQ(helper->_dirtyTimer, 0) << "never below 0";
  // Finishing outright reports full progress even though no texel was ever counted, and gives up
  // the working sprite's name.
  helper->ChangeToAfterTexture();
  EXPECT_EQ(helper->Process(), 1);
  EXPECT_TRUE(helper->WorkingName().empty());
}

TEST(BrushColours, IsNearColorAtItsThresholds) {
  // Builds a colour from chroma c, second channel x and base m. For example, hsv(30, 0.5, 1) has c
  // 0.5, x 0.25 and m 0.5, giving (1, 0.75, 0.5).
  auto hsv = [](float h, float s, float v) {
    // Hue in degrees below 60: red rising towards yellow.
    float c = v * s, x = c * (h / 60), m = v - c;
    return eng::Color{c + m, x + m, m, 1};
  };
  // Each pair differs in one component only, half a step either side of its limit: between 20.5
  // and 21.5 degrees of hue, 50.5 and 51.5 levels of saturation, and 49.5 and 50.5 levels of
  // value.
  struct Case {
    const char* what;
    eng::Color a, b;
    bool near;
  } cases[] = {
      {"same", hsv(10, 0.8f, 0.8f), hsv(10, 0.8f, 0.8f), true},
      {"hue 20.5 degrees apart", hsv(5, 1, 1), hsv(25.5f, 1, 1), true},
      {"hue 21.5 degrees apart", hsv(5, 1, 1), hsv(26.5f, 1, 1), false},
      {"saturation 50.5 levels apart", hsv(30, 0.5f, 1), hsv(30, 0.5f + 50.5f / 255, 1), true},
      {"saturation 51.5 levels apart", hsv(30, 0.5f, 1), hsv(30, 0.5f + 51.5f / 255, 1), false},
      {"value 49.5 levels apart", hsv(30, 0.5f, 0.5f), hsv(30, 0.5f, 0.5f + 49.5f / 255), true},
      {"value 50.5 levels apart", hsv(30, 0.5f, 0.5f), hsv(30, 0.5f, 0.5f + 50.5f / 255), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TextureChangeHelper::IsNearColor(c.a, c.b), c.near);
    // Nearness must not depend on which colour comes first.
    EXPECT_EQ(TextureChangeHelper::IsNearColor(c.b, c.a), c.near);
  }
}

}  // namespace
}  // namespace farm
