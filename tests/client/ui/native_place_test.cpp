// Where each panel of the main scene asks for its native advertisement: the Android side draws
// the ad centred on the reported height, so the anchor's whole height must fall on the screen.
#include <gtest/gtest.h>

#include "client/ads/ad_center.h"
#include "client/ui/native_base.h"
#include "client/ui/ui_center.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"
#include "tests/support/game_test.h"

namespace farm::testing {
namespace {

class NativePlace : public GameTest {
 public:
  NativePlace() : GameTest(MainScene()) { frames(1); }
};

TEST_F(NativePlace, EveryPanelsAdLiesOnTheScreen) {
  ASSERT_NE(UICenter::Instance(), nullptr);
  const float screen = world().designSize().y;
  int anchors = 0;
  for (const auto& [name, ref] : UICenter::Instance()->Panels()) {
    BasePanel* panel = ref.get();
    if (!panel || !dynamic_cast<NativeBase*>(panel)) continue;
    eng::Node* anchor = panel->node()->find("native");
    if (!anchor) continue;
    ++anchors;
    // The same height NativeBase reports, as a distance from the top of the screen.
    float centre = AdCenter::GetPosY(anchor->localPosition().y) * screen;
    float half = anchor->size().y / 2;
    EXPECT_GE(centre - half, 0) << name;
    EXPECT_LE(centre + half, screen) << name;
  }
  EXPECT_GT(anchors, 0);
}

}  // namespace
}  // namespace farm::testing
