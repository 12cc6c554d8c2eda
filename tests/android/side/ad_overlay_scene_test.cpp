#include <gtest/gtest.h>

#include "android/side/ad_overlay_scene.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "tests/android/side/fixture.h"

namespace android::testing {
namespace {

class SceneOverlayTest : public StandInTest {
 protected:
  void SetUp() override {
    side().setAdOverlay(&overlay_);
    initAds();
    drain();
  }
  void TearDown() override { side_.reset(); }
  std::string countdown() {
    auto* t = overlay_.root()->findComponent<eng::Text>("Countdown");
    return t ? t->text() : "<none>";
  }

  eng::World world_;
  SceneAdOverlay overlay_{world_};
};

TEST_F(SceneOverlayTest, VideoCoversTheGameAboveEveryOtherLayerWithACountdown) {
  EXPECT_EQ(overlay_.root(), nullptr);
  side().callVoid(102, "");
  eng::Node* root = overlay_.root();
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->activeInHierarchy());
  EXPECT_TRUE(world_.survives(root));
  EXPECT_EQ(root->getComponent<eng::Canvas>()->sortingOrder(), 5000);
  EXPECT_EQ(root->findComponent<eng::Text>("Title")->text(), "广告");
  EXPECT_EQ(countdown(), "3 秒");
  side().update(1.2);
  EXPECT_EQ(countdown(), "2 秒");
  side().update(2);
  EXPECT_FALSE(root->activeInHierarchy());
  EXPECT_EQ(actions(drain()), (std::vector<int>{103, 105, 104}));
}

TEST_F(SceneOverlayTest, CloseButtonEndsTheVideoWithoutReward) {
  side().callVoid(102, "");
  drain();
  auto* close = overlay_.root()->findComponent<eng::Button>("Close");
  ASSERT_NE(close, nullptr);
  close->invoke();
  EXPECT_TRUE(overlay_.root()->activeInHierarchy()) << "hidden inside its own click";
  side().update(0.016);
  EXPECT_FALSE(overlay_.root()->activeInHierarchy());
  EXPECT_EQ(actions(drain()), std::vector<int>{104});
}

TEST_F(SceneOverlayTest, OverlayIsBuiltOnceAndReused) {
  for (int i = 0; i < 2; ++i) {
    side().callVoid(107, "");
    side().update(10);
  }
  int overlays = 0;
  world_.visit([&](eng::Node& n) { overlays += n.name() == "AdOverlay"; });
  EXPECT_EQ(overlays, 1);
  EXPECT_EQ(actions(drain()), (std::vector<int>{108, 109, 108, 109}));
}

}  // namespace
}  // namespace android::testing
