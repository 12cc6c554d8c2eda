#include "client/bridge/zb_application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/bridge/zb_utils.h"
#include "client/core/debuger.h"
#include "engine/base/log.h"
#include "engine/scene/node.h"
#include "engine/scene/world.h"
#include "fixture.h"

namespace farm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ZBApplicationTest : public testing::BridgeTest {
 protected:
  // Puts the component on a fresh root node. Tests read the node's new name right after this
  // returns, so the bridge must have set itself up by then.
  ZBApplication* addBridge(const char* nodeName) {
    return app().world().createRoot(nodeName)->addComponent<ZBApplication>();
  }
};

TEST_F(ZBApplicationTest, TheFirstBridgeRenamesItsNodeSetsSixtyFramesAndSurvivesScenes) {
  EXPECT_EQ(ZBApplication::Instance(), nullptr);
  EXPECT_EQ(ZBApplication::TargetFrameRate(), 0);
  ZBApplication* first = addBridge("App");
  EXPECT_EQ(first->node()->name(), "_ZBLibraryBridge_");
  EXPECT_EQ(ZBApplication::Instance(), first);
  EXPECT_EQ(ZBApplication::TargetFrameRate(), 60);
  EXPECT_TRUE(app().world().survives(first->node()));

  // A bridge in a later scene only takes the name; the first stays in place.
  ZBApplication* second = addBridge("Later");
  // Both nodes now share one name, so only Instance() and survival across scenes tell the first
  // bridge from the second.
  EXPECT_EQ(second->node()->name(), "_ZBLibraryBridge_");
  EXPECT_EQ(ZBApplication::Instance(), first);
  EXPECT_FALSE(app().world().survives(second->node()));

  // The later bridge goes first to show that destroying a bridge that is not the instance leaves
  // Instance() alone; only the first one's end resets it to null.
  app().world().destroy(second->node());
  EXPECT_EQ(ZBApplication::Instance(), first);
  app().world().destroy(first->node());
  EXPECT_EQ(ZBApplication::Instance(), nullptr);
}

TEST_F(ZBApplicationTest, NativeCallbackIsPassedToTheBridgeUnchanged) {
  ZBApplication* bridge = addBridge("App");
  std::vector<std::string> closes;
  ZBUtils::OnGetFreeRewardVideoClose().add(
      [&](const std::string& v, const std::string&, int tag) { closes.push_back(v + "/" + std::to_string(tag)); });
  // Splits into tag 3, an empty value and action 104, which is recorded as "/3". The next message
  // has a fourth field, so it is dropped and adds no entry.
  bridge->Native_Callback("3#$##$#104");
  bridge->Native_Callback("3#$#x#$#104#$#4");
  EXPECT_THAT(closes, ElementsAre("/3"));
}

TEST_F(ZBApplicationTest, BackgroundAndForegroundFireTheirHooksOnly) {
  ZBApplication* bridge = addBridge("App");
  std::vector<std::string> seen;
  bridge->ApplicationDidEnterBackground();  // nobody subscribed: nothing happens
  ZBApplication::onApplicationDidEnterBackground().add([&] { seen.push_back("background"); });
  auto token = ZBApplication::onApplicationWillEnterForeground().add([&] { seen.push_back("foreground"); });
  bridge->ApplicationDidEnterBackground();
  bridge->ApplicationWillEnterForeground();
  // The token identifies this one subscription; after its removal the second foreground call must
  // add nothing to seen.
  ZBApplication::onApplicationWillEnterForeground().remove(token);
  bridge->ApplicationWillEnterForeground();
  EXPECT_THAT(seen, ElementsAre("background", "foreground"));
}

TEST_F(ZBApplicationTest, QuittingLogsThroughTheGameLogger) {
  addBridge("App");
  // The quit message goes through the switchable logger, so it must be on before the quit, and the
  // capture must already exist to catch the line.
  Debuger::SetEnableLog(true);
  eng::LogCapture log;
  app().world().applicationQuit();
  EXPECT_TRUE(log.contains(">>>>>程序即将退出~")) << log.text();
}

TEST_F(ZBApplicationTest, QueuedAndroidMessagesReachTheBridgeNodeWhenDelivered) {
  android::StandIn& side = onAndroid();
  addBridge("App");
  std::vector<std::string> codes;
  ZBUtils::OnBindWxSuccessCallback().add([&](const std::string& code) { codes.push_back(code); });
  side.inject("7#$#dev-code-1#$#133");
  // The trailing separator makes a fourth, empty field, so the bridge drops this message.
  side.inject("7#$#dev-code-2#$#133#$#");
  side.inject("7#$#dev-code-3#$#133");
  EXPECT_THAT(codes, IsEmpty());  // nothing arrives outside the delivery
  // The result counts messages taken off the queue, not those acted on: three are delivered though
  // only two codes arrive.
  EXPECT_EQ(DeliverAndroidMessages(), 3u);
  EXPECT_THAT(codes, ElementsAre("dev-code-1", "dev-code-3"));
  EXPECT_EQ(DeliverAndroidMessages(), 0u);
}

TEST_F(ZBApplicationTest, DeliveringDuringAFrameRunsARewardedVideoThroughTheBridge) {
  android::StandIn& side = onAndroid();
  addBridge("App");
  app().addHandoff([] { DeliverAndroidMessages(); });
  app().addTicker([&side](double realDt, double) { side.update(realDt); });
  side.ads().setDurations(1, 1);
  std::vector<std::string> events;
  ZBUtils::OnGetFreeRewardVideoStart().add([&](const std::string&, const std::string&, int) { events.push_back("start"); });
  ZBUtils::OnGetFreeRewardVideoCallback().add([&](const std::string&, const std::string&, int) { events.push_back("reward"); });
  ZBUtils::OnGetFreeRewardVideoClose().add([&](const std::string&, const std::string&, int) { events.push_back("close"); });

  ZBUtils::InitADSDK("r", "i", "b", "n", "-1", "f");
  ASSERT_TRUE(ZBUtils::IsRewardVideoReady());
  ZBUtils::PlayRewardVideo("");
  app().frame(1.0 / 60);
  EXPECT_THAT(events, ElementsAre("start"));
  // The start event silences the game, and the close brings the volume back to 1 because the
  // player has not muted it.
  EXPECT_EQ(masterVolume(), 0);
  // 180 frames of 1/60 s make 3 s, by which time both the reward and the close must have come
  // through.
  for (int i = 0; i < 180; ++i) app().frame(1.0 / 60);
  EXPECT_THAT(events, ElementsAre("start", "reward", "close"));
  EXPECT_EQ(masterVolume(), 1);
}

TEST_F(ZBApplicationTest, MessagesWithoutABridgeNodeAreDroppedWithAWarning) {
  android::StandIn& side = onAndroid();
  int closes = 0;
  ZBUtils::OnGetFreeRewardVideoClose().add([&](const std::string&, const std::string&, int) { ++closes; });
  side.inject("3#$##$#104");
  eng::LogCapture log;
  // The message still counts as delivered, since it has left the queue; closes staying 0 shows
  // that it reached no handler.
  EXPECT_EQ(DeliverAndroidMessages(), 1u);
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(log.contains("_ZBLibraryBridge_")) << log.text();
}

TEST_F(ZBApplicationTest, OffAndroidNothingIsDelivered) {
  android::StandIn& side = sideButDesktop();
  addBridge("App");
  side.inject("3#$##$#104");
  EXPECT_EQ(DeliverAndroidMessages(), 0u);
  // The message is left in the queue rather than consumed and lost.
  EXPECT_EQ(side.queue().size(), 1u);
}

TEST_F(ZBApplicationTest, TheRegistryBuildsTheBridgeByName) {
  eng::ComponentRegistry registry;
  registerBridgeComponents(registry);
  auto made = registry.create("ZBApplication");
  // The registry returns a base pointer; the cast gives null both for a failed creation and for a
  // component of another type.
  EXPECT_NE(dynamic_cast<ZBApplication*>(made.get()), nullptr);
}

}  // namespace
}  // namespace farm
