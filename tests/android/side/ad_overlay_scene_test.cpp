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
    // Throws away what initialisation queued, so a test's first drain() starts from its own calls.
    drain();
  }
  // side_ lives in the base fixture and would outlast overlay_, whose address it got in SetUp.
  // Resetting it here ends its use of the overlay while that still exists.
  void TearDown() override { side_.reset(); }
  std::string countdown() {
    auto* t = overlay_.root()->findComponent<eng::Text>("Countdown");
    return t ? t->text() : "<none>";
  }

  // Must stay declared before overlay_, which is built on it and has to be destroyed first.
  eng::World world_;
  SceneAdOverlay overlay_{world_};
};

TEST_F(SceneOverlayTest, VideoCoversTheGameAboveEveryOtherLayerWithACountdown) {
  // There are no nodes until the first video asks for them.
  EXPECT_EQ(overlay_.root(), nullptr);
  side().callVoid(102, "");
  eng::Node* root = overlay_.root();
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->activeInHierarchy());
  EXPECT_TRUE(world_.survives(root));
  EXPECT_EQ(root->getComponent<eng::Canvas>()->sortingOrder(), 5000);
  EXPECT_EQ(root->findComponent<eng::Text>("Title")->text(), "广告");
  EXPECT_EQ(countdown(), "3 秒");
  // 3 - 1.2 leaves 1.8 s, which the label gives as 2 whole seconds. The next step brings the total
  // to 3.2 s, past the end.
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
  // One short frame is enough, far less than the 3 s of the video, so it is the press that ends
  // it.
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
  // Counts by name over the whole world, so a second overlay built beside the first would be
  // found.
  world_.visit([&](eng::Node& n) { overlays += n.name() == "AdOverlay"; });
  EXPECT_EQ(overlays, 1);
  EXPECT_EQ(actions(drain()), (std::vector<int>{108, 109, 108, 109}));
}


// At a window a finished video waits for the player: the reward is earned at the end, and the
// video closes with it only when the player closes it.
TEST_F(SceneOverlayTest, FinishedVideoWaitsForItsCloseAtAWindow) {
  side().ads().setWaitForClose(true);
  struct Case {
    const char* name;
    const char* button;
    double pressAt;  // seconds into the 3 s video
    std::vector<int> events;
  };
  const Case cases[] = {
      {"closed early: no reward", "Close", 1.0, {104}},
      {"closed at the end by the corner button", "Close", 3.5, {105, 104}},
      {"closed at the end by the big button", "Done", 10.0, {105, 104}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    side().callVoid(102, "");
    drain();
    eng::Node* root = overlay_.root();
    // The cases share one overlay, so this also proves that the button and caption left by the
    // previous case were put back.
    EXPECT_FALSE(root->find("Done")->activeSelf());
    EXPECT_EQ(root->findComponent<eng::Text>("Caption")->text(), "模拟激励视频");
    side().update(c.pressAt);
    bool ended = c.pressAt >= 3;
    EXPECT_EQ(root->find("Done")->activeSelf(), ended);
    EXPECT_EQ(countdown(), ended ? "奖励已获得" : "2 秒");
    EXPECT_TRUE(root->activeInHierarchy()) << "still waiting for the player";
    // Even after 3 s nothing has been sent: 105 is held back and arrives together with 104 once
    // the player closes.
    EXPECT_TRUE(drain().empty());
    if (ended) {
      side().update(5);  // time alone does not close a finished one
      EXPECT_TRUE(side().ads().waitingForClose());
    }
    root->findComponent<eng::Button>(c.button)->invoke();
    side().update(0.016);
    EXPECT_FALSE(root->activeInHierarchy());
    EXPECT_EQ(actions(drain()), c.events);
  }
}

TEST_F(SceneOverlayTest, NativeCardAndBannerStripShowWhereTheGameAsksAndTakeClicks) {
  side().callVoid(122, "0.25");
  drain();
  eng::Node* card = overlay_.nativeRoot()->find("Card");
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->activeInHierarchy());
  EXPECT_FLOAT_EQ(card->anchoredPosition().y, -480);
  // Below the video's 5000, so a running video covers the card.
  EXPECT_EQ(overlay_.nativeRoot()->getComponent<eng::Canvas>()->sortingOrder(), 4990);
  card->getComponent<eng::Button>()->invoke();
  EXPECT_EQ(actions(drain()), (std::vector<int>{138, 140}));
  side().callVoid(123, "");
  EXPECT_FALSE(card->activeInHierarchy());

  side().callVoid(111, "");
  drain();
  eng::Node* strip = overlay_.bannerRoot()->find("Strip");
  ASSERT_NE(strip, nullptr);
  EXPECT_TRUE(strip->activeInHierarchy());
  side().callVoid(112, "N");
  EXPECT_FALSE(strip->activeInHierarchy());
  side().callVoid(112, "Y");
  strip->getComponent<eng::Button>()->invoke();
  // Just the click pair: hiding and showing the strip again reported no new impression.
  EXPECT_EQ(actions(drain()), (std::vector<int>{138, 140}));
  side().callVoid(113, "");
  EXPECT_FALSE(strip->activeInHierarchy());
}

}  // namespace
}  // namespace android::testing
