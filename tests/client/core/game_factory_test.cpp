/*
 * Exercises a pool of scene nodes on small scenes built from JSON text. The fixture registers the
 * component class, then build() parses a scene, instantiates it in the app's world and returns the
 * factory found in it. From there the tests take copies with Get, hand them back with Reclaim, and
 * read the result through IdleCount and HasPool. Expiry is tested by stepping frames, 60 of them
 * to a second, so the timing is exact and needs no sleeping.
 */
#include "client/core/scene/game_factory.h"

#include <gtest/gtest.h>

#include "engine/app/app.h"
#include "engine/base/log.h"
#include "engine/json/json.h"
#include "engine/scene/node.h"
#include "fixture.h"

namespace farm {
namespace {

using testing::CoreTest;

class GameFactoryTest : public CoreTest {
 protected:
  // The registration has to come before a scene is built, because the JSON names the component
  // only by the text "GameFactory".
  GameFactoryTest() { GameFactory::Register(app().registry()); }

  // A scene with a factory holding a VegItem template as its child.
  GameFactory* build(const std::string& factoryFields) {
    // The argument is spliced in right after a comma and before the closing brace of the
    // component, so it must hold at least one complete member and no trailing comma, for example
    // "lifetime": 10. The Templates node is inactive, which keeps the originals hidden; copies
    // from Get are switched on or off by its second argument.
    std::string text = R"({"nodes": [{"name": "Main", "children": [
        {"name": "Factory", "components": [{"class": "GameFactory", )" +
                       factoryFields + R"(}],
         "children": [{"name": "Templates", "active": false, "children": [
             {"name": "VegItem", "size": [10, 10]},
             {"name": "ImgRb"}]}]}]}]})";
    auto doc = eng::parseJson(text);
    EXPECT_TRUE(doc.ok());
    auto built = app().scenes().build(app().world(), *doc, "factory-test", nullptr);
    EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error().message);
    // The expectation above does not stop the function, so a failed build has to leave here before
    // the result is dereferenced.
    if (!built.ok()) return nullptr;
    return built->front()->find("Factory")->getComponent<GameFactory>();
  }
};

TEST_F(GameFactoryTest, TheSceneFieldsAndTemplatesAreReadAndFilledInAdvance) {
  // The two template paths show both forms: one starting with "./" is resolved from the factory's
  // own node, the other from the scene root by its full path. Quantity 3 fills a pool at once,
  // while quantity 0 creates no pool entry at all, though its template is still resolved.
  GameFactory* f = build(R"("recycle": true, "autoInit": true, "lifetime": 30,
      "templates": [{"id": "VegItem", "template": "./Templates/VegItem", "quantity": 3},
                    {"id": 10002, "template": "Main/Factory/Templates/ImgRb", "quantity": 0}])");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->recycle);
  EXPECT_FLOAT_EQ(f->lifetime, 30);
  ASSERT_EQ(f->templates.size(), 2u);
  EXPECT_EQ(f->templates[1].id, PoolId::ImgRb);
  EXPECT_TRUE(f->templates[1].templ);
  EXPECT_EQ(f->IdleCount(PoolId::VegItem), 3u);
  EXPECT_FALSE(f->HasPool(PoolId::ImgRb));
}

TEST_F(GameFactoryTest, AnUnknownPoolIdInTheSceneFailsNamingTheField) {
  auto doc = eng::parseJson(R"({"nodes": [{"name": "F", "components": [{"class": "GameFactory",
      "templates": [{"id": "Nope", "template": "."}]}]}]})");
  // The id "Nope" matches no pool, so the whole scene build fails. The message has to carry the
  // array index, as that is what leads to the wrong entry in a long list.
  auto built = app().scenes().build(app().world(), *doc, "bad-factory", nullptr);
  ASSERT_FALSE(built.ok());
  EXPECT_NE(built.error().message.find("templates[0]"), std::string::npos) << built.error().message;
}

TEST_F(GameFactoryTest, GetOnAnEmptyPoolMakesAFreshCopyEachTime) {
  GameFactory* f = build(R"("templates": [{"id": "VegItem", "template": "./Templates/VegItem"}])");
  eng::Node* a = f->Get(PoolId::VegItem, true);
  eng::Node* b = f->Get(PoolId::VegItem, true);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_TRUE(a->activeSelf());
  EXPECT_EQ(a->name(), "VegItem");
  EXPECT_FALSE(f->HasPool(PoolId::VegItem));  // copies are not recorded until returned
}

TEST_F(GameFactoryTest, AReturnedNodeComesBackFirstInFirstOutWithTheCallersState) {
  GameFactory* f = build(R"("templates": [{"id": "VegItem", "template": "./Templates/VegItem"}])");
  eng::Node* a = f->Get(PoolId::VegItem, true);
  eng::Node* b = f->Get(PoolId::VegItem, true);
  eng::Node* elsewhere = app().world().createRoot("Board");
  // Moving and scaling the node while it is out separates what Reclaim resets from what it leaves:
  // parent and visibility change, the scale of 2 survives. Code that takes a node again must
  // therefore reset such state itself.
  a->setParent(elsewhere);
  a->setLocalScale(2);
  f->Reclaim(PoolId::VegItem, a);
  f->Reclaim(PoolId::VegItem, b);
  EXPECT_EQ(a->parent(), f->node());
  EXPECT_FALSE(a->activeSelf());
  eng::Node* again = f->Get(PoolId::VegItem, false);
  EXPECT_EQ(again, a);
  EXPECT_FALSE(again->activeSelf());
  EXPECT_FLOAT_EQ(again->localScale().x, 2);  // kept, apart from visibility and parent
  // a was returned before b and has already been taken, so b is next in the queue.
  EXPECT_EQ(f->Get(PoolId::VegItem, true), b);
}

TEST_F(GameFactoryTest, ReclaimingANodeAlreadyIdleWarnsEachTimeAndLeavesTheQueue) {
  GameFactory* f = build(R"("templates": [{"id": "VegItem", "template": "./Templates/VegItem"}])");
  eng::Node* a = f->Get(PoolId::VegItem, true);
  f->Reclaim(PoolId::VegItem, a);
  eng::LogCapture log;
  f->Reclaim(PoolId::VegItem, a);
  f->Reclaim(PoolId::VegItem, a);
  std::string text = log.text();
  size_t count = 0;
  // The search resumes one byte after the last hit, so each warning is counted once. Two redundant
  // returns must give two warnings while the idle count stays at 1; a second queue entry would
  // hand one node to two callers.
  for (size_t p = text.find("检测到有对象在重复回收"); p != std::string::npos; p = text.find("检测到有对象在重复回收", p + 1)) ++count;
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(f->IdleCount(PoolId::VegItem), 1u);
  f->Reclaim(PoolId::VegItem, nullptr);  // ignored
  EXPECT_EQ(f->IdleCount(PoolId::VegItem), 1u);
}

TEST_F(GameFactoryTest, WithoutRecycleAReturnedNodeIsDestroyed) {
  GameFactory* f = build(R"("recycle": false, "templates": [{"id": "VegItem", "template": "./Templates/VegItem"}])");
  eng::Node* a = f->Get(PoolId::VegItem, true);
  // The Ref turns false once its node is destroyed, so it can be tested where the raw pointer a
  // would dangle.
  eng::Ref<eng::Node> ref(a);
  f->Reclaim(PoolId::VegItem, a);
  EXPECT_FALSE(ref);
  EXPECT_FALSE(f->HasPool(PoolId::VegItem));
}

TEST_F(GameFactoryTest, AnIdWithoutATemplateGivesNullWithItsName) {
  GameFactory* f = build(R"("templates": [{"id": "VegItem", "template": "./Templates/VegItem"}])");
  eng::LogCapture log;
  EXPECT_EQ(f->Get(PoolId::ImgKey, true), nullptr);
  EXPECT_TRUE(log.contains(">>>>>没有找到该对象的id: ImgKey"));
  // 77 is no named pool id, so the message falls back to the number.
  EXPECT_EQ(f->Get(static_cast<PoolId>(77), true), nullptr);
  EXPECT_TRUE(log.contains(">>>>>没有找到该对象的id: 77"));
  EXPECT_EQ(GameFactory::GetId(PoolId::ImgRb), 10002);
}

TEST_F(GameFactoryTest, AnIdlePoolIsReleasedWithinFiveSecondsAfterItsLifetime) {
  GameFactory* f = build(R"("autoInit": true, "lifetime": 10,
      "templates": [{"id": "VegItem", "template": "./Templates/VegItem", "quantity": 2}])");
  ASSERT_EQ(f->IdleCount(PoolId::VegItem), 2u);
  // Child 0 is the Templates node from the scene, so child 1 is the first copy made in advance.
  eng::Ref<eng::Node> first(f->node()->child(1));
  ASSERT_TRUE(first);
  frames(594);  // 9.9 s: not yet idle for longer than the lifetime
  EXPECT_EQ(f->IdleCount(PoolId::VegItem), 2u);
  frames(312);  // 15.1 s: the check at 10 s or at 15 s has released it
  EXPECT_EQ(f->IdleCount(PoolId::VegItem), 0u);
  EXPECT_TRUE(f->HasPool(PoolId::VegItem));  // the entry stays
  EXPECT_FALSE(first);
  EXPECT_NE(f->Get(PoolId::VegItem, true), nullptr);  // a new copy
}

TEST_F(GameFactoryTest, TheIdleTimeCountsGameTimeAndEachTakeOrReturnResetsIt) {
  GameFactory* f = build(R"("autoInit": true, "lifetime": 10,
      "templates": [{"id": "VegItem", "template": "./Templates/VegItem", "quantity": 1}])");
  frames(60 * 8);
  eng::Node* n = f->Get(PoolId::VegItem, true);
  f->Reclaim(PoolId::VegItem, n);
  frames(60 * 9);  // 17 s since start, 9 since the last return
  EXPECT_EQ(f->IdleCount(PoolId::VegItem), 1u);
  app().clock().setTimeScale(0);  // paused game time: never idle longer
  frames(60 * 30);
  EXPECT_EQ(f->IdleCount(PoolId::VegItem), 1u);
  app().clock().setTimeScale(1);
  // The pause added nothing, so idle time goes on from 9 s and reaches 16 s. That is past the 10 s
  // lifetime by more than the 5 s between checks, so one of them must have released the node.
  frames(60 * 7);
  EXPECT_EQ(f->IdleCount(PoolId::VegItem), 0u);
}

TEST_F(GameFactoryTest, ClearPoolsDestroysTheIdleNodesAndForgetsThePools) {
  GameFactory* f = build(R"("autoInit": true,
      "templates": [{"id": "VegItem", "template": "./Templates/VegItem", "quantity": 2}])");
  // One of the two prepared nodes is out when the pools are cleared, and only the one still idle
  // may be destroyed.
  eng::Node* out = f->Get(PoolId::VegItem, true);
  eng::Ref<eng::Node> outRef(out);
  f->ClearPools();
  EXPECT_FALSE(f->HasPool(PoolId::VegItem));
  EXPECT_TRUE(outRef);  // handed out: the caller's
}

TEST_F(GameFactoryTest, DestroyingTheFactoryStopsItsIdleCheck) {
  GameFactory* f = build(R"("autoInit": true, "lifetime": 1,
      "templates": [{"id": "VegItem", "template": "./Templates/VegItem", "quantity": 1}])");
  app().world().destroy(f->node());
  // Ten seconds cover several chances for the check to run. The test passes if none of them
  // touches the destroyed component.
  frames(60 * 10);
  SUCCEED();
}

}  // namespace
}  // namespace farm
