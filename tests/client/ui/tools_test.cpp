/*
 * Checks the small UI helpers: resizing a rect about its pivot, rounding, finding components by
 * path, binding clicks, delayed showing and clearing children. The resizing and rounding tests
 * work from tables and need no app. The others share a fixture with a background, a button and a
 * label nested in one another, plus the sound manager that plays the click.
 */
#include <cmath>
#include <string>
#include <vector>

#include "client/ui/ui_tool.h"
#include "client/ui/zb_sound2d.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "fixture.h"

namespace farm::testing {
namespace {

TEST(SetRectTransformSize, GrowsAboutThePivot) {
  struct Case {
    eng::Vec2 pivot;
    eng::Vec2 newSize;
    eng::Vec2 offsetMin, offsetMax;
  };
  // A 100 × 100 rect whose pivot sits at the anchor point.
  const Case cases[] = {
      {{0.5f, 0.5f}, {140, 60}, {-70, -30}, {70, 30}},
      {{0, 0}, {140, 60}, {0, 0}, {140, 60}},
      {{1, 1}, {140, 60}, {-140, -60}, {0, 0}},
      {{0.5f, 1}, {939, 800}, {-469.5f, -800}, {469.5f, 0}},
  };
  // The offsets follow from the pivot: the minimum is −pivot × size and the maximum is (1 − pivot)
  // × size. For pivot (0.5, 1) and size 939 × 800 that gives (−469.5, −800) and (469.5, 0).
  for (const Case& c : cases) {
    eng::World w;
    eng::Node* n = w.createRoot("Canvas")->createChild("r");
    n->setPivot(c.pivot);
    n->setSizeDelta({100, 100});
    eng::Vec3 before = n->localPosition();
    UITool::SetRectTransformSize(n, c.newSize);
    EXPECT_EQ(n->size(), c.newSize);
    EXPECT_EQ(n->offsetMin(), c.offsetMin) << c.pivot.x << "," << c.pivot.y;
    EXPECT_EQ(n->offsetMax(), c.offsetMax) << c.pivot.x << "," << c.pivot.y;
    EXPECT_EQ(n->localPosition(), before) << "the pivot stays put";
  }
  // A null node is accepted, and the call just returns.
  UITool::SetRectTransformSize(nullptr, {1, 1});
}

TEST(RoundChinese, RoundsHalvesTowardsPositive) {
  struct Case {
    double value;
    int digits;
    double expected;
  };
  // Ties go up the number line, not away from zero: −1.25 to one digit becomes −1.2 and −2.5
  // becomes −2. The tie values have exact binary forms, so they are real ties in float as well as
  // in double.
  const Case cases[] = {{1.25, 1, 1.3}, {1.24, 1, 1.2}, {-1.25, 1, -1.2}, {2.5, 0, 3}, {-2.5, 0, -2}, {0.125, 2, 0.13}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(SceneNodeExt::RoundChinese(c.value, c.digits), c.expected) << c.value;
    EXPECT_FLOAT_EQ(SceneNodeExt::RoundChinese(float(c.value), c.digits), float(c.expected)) << c.value;
  }
}

class UiToolTest : public UiTest {
 protected:
  eng::Node* root = nullptr;
  UiToolTest() {
    world().createRoot("Systems")->addComponent<ZBSound2D>();
    root = world().createRoot("Panel");
    eng::Node* ok = root->createChild("Bg")->createChild("btn_ok");
    ok->addComponent<eng::Image>();
    ok->addComponent<eng::Button>();
    ok->createChild("Text")->addComponent<eng::Text>();
  }
};

TEST_F(UiToolTest, FindersReturnNothingWhenThePathOrTheComponentIsMissing) {
  EXPECT_NE(TransformExt::FindButton(root, "Bg/btn_ok"), nullptr);
  EXPECT_NE(TransformExt::FindText(root, "Bg/btn_ok/Text"), nullptr);
  // The path exists here but the node has no Text, which gives the same null as a missing path.
  EXPECT_EQ(TransformExt::FindText(root, "Bg/btn_ok"), nullptr);
  EXPECT_EQ(TransformExt::FindImage(root, "Bg/missing"), nullptr);
  EXPECT_EQ(TransformExt::FindSpine(root, "Bg/btn_ok"), nullptr);
  EXPECT_EQ(TransformExt::FindButton(nullptr, "Bg"), nullptr);
  // The search starts at the label, which has no Button, and finds the one on its parent.
  EXPECT_EQ(TransformExt::FindComponentInParent<eng::Button>(root->find("Bg/btn_ok/Text")),
            TransformExt::FindButton(root, "Bg/btn_ok"));
}

TEST_F(UiToolTest, BindClickRunsTheHandlerThenTheClickSound) {
  ZBSound2D* sound = ZBSound2D::Instance();
  std::vector<size_t> soundsWhenHandled;
  // The handler notes how many one-shots exist while it runs; 0 there and 1 afterwards proves the
  // order.
  TransformExt::BindClick(root, "Bg/btn_ok", [&] { soundsWhenHandled.push_back(sound->OneShots().size()); });
  TransformExt::BindClick(root, "Bg/none", [] { FAIL() << "no button there"; });
  eng::Button* ok = TransformExt::FindButton(root, "Bg/btn_ok");
  ok->invoke();
  ASSERT_EQ(soundsWhenHandled, (std::vector<size_t>{0}));
  ASSERT_EQ(sound->OneShots().size(), 1u);
  eng::SourceId click = sound->OneShots()[0].first;
  auto dianan = app().audio().loadClip(AudioID::eff_btn_click);
  ASSERT_TRUE(dianan);
  EXPECT_EQ(app().audio().clip(click), *dianan);
  EXPECT_FLOAT_EQ(app().audio().volume(click), 0.5f);
  EXPECT_TRUE(app().audio().isPlaying(click));
}

TEST_F(UiToolTest, DelayShowCountsRealTime) {
  eng::Node* n = root->find("Bg");
  // Scaled time stands still from here on, so the node can reappear only if the delay counts
  // unscaled time.
  app().clock().setTimeScale(0);
  UITool::DelayShow(n, 1.0f);
  EXPECT_FALSE(n->activeSelf());
  run(0.9);
  EXPECT_FALSE(n->activeSelf());
  run(0.2);
  EXPECT_TRUE(n->activeSelf());
}

TEST_F(UiToolTest, ClearChildDetachesAtOnce) {
  eng::Node* bg = root->find("Bg");
  bg->createChild("a");
  TransformExt::ClearChild(bg);
  // Read without a frame in between, so the children must already be detached when the call
  // returns.
  EXPECT_EQ(bg->childCount(), 0u);
  // Clearing a node that has no children is allowed.
  TransformExt::ClearChild(bg);
}

}  // namespace
}  // namespace farm::testing
