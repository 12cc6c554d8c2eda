#include <gtest/gtest.h>

#include "engine/scene/world.h"
#include "recorder.h"

using namespace eng;
using Log = std::vector<std::string>;

namespace {
void frame(World& w) {
  w.runStarts();
  w.runUpdates(1 / 60.f);
  w.runLateUpdates(1 / 60.f);
  w.flushDestroyed();
  w.applyPendingScene();
}
}  // namespace

TEST(Lifecycle, HooksRunInADefinedOrderAcrossActivateDeactivateDestroy) {
  Log log;  // outlives the world, whose shutdown still records
  World w;
  Node* root = w.createRoot("root");
  Node* child = root->createChild("child");
  record(root, log, "A");
  record(child, log, "B");
  EXPECT_EQ(log, (Log{"A.create", "A.enable", "B.create", "B.enable"}));

  log.clear();
  frame(w);
  EXPECT_EQ(log, (Log{"A.start", "B.start", "A.update", "B.update", "A.late", "B.late"}));

  log.clear();
  root->setActive(false);
  root->setActive(true);
  EXPECT_EQ(log, (Log{"A.disable", "B.disable", "A.enable", "B.enable"}));

  log.clear();
  w.destroy(root);
  EXPECT_EQ(log, (Log{"A.disable", "B.disable", "A.destroy", "B.destroy"}));
  log.clear();
  frame(w);
  EXPECT_TRUE(log.empty());
}

TEST(Lifecycle, NodeNeverActivatedGetsNoStartOrUpdate) {
  Log log;  // outlives the world, whose shutdown still records
  World w;
  Node* n = w.createRoot("n");
  n->setActive(false);
  record(n, log, "A");
  frame(w);
  frame(w);
  EXPECT_EQ(log, (Log{"A.create"}));
  w.destroy(n);
  EXPECT_EQ(log, (Log{"A.create", "A.destroy"}));
}

TEST(Lifecycle, BatchRunsEveryCreateBeforeAnyEnableAndSkipsNodesHiddenDuringCreate) {
  struct Hider : Component {
    Node* target = nullptr;
    void onCreate() override { target->setActive(false); }
  };
  Log log;  // outlives the world, whose shutdown still records
  World w;
  w.beginBatch();
  Node* a = w.createRoot("a");
  Node* panel = w.createRoot("panel");
  auto* h = a->addComponent<Hider>();
  h->target = panel;
  record(a, log, "A");
  record(panel, log, "P");
  w.endBatch();
  EXPECT_EQ(log, (Log{"A.create", "P.create", "A.enable"}));
}

TEST(Lifecycle, ComponentAddedDuringUpdateStartsNextFrame) {
  struct Spawner : Component {
    Log* log;
    bool done = false;
    void onUpdate(float) override {
      if (done) return;
      done = true;
      record(node()->createChild("late"), *log, "L");
    }
  };
  Log log;  // outlives the world, whose shutdown still records
  World w;
  w.createRoot("r")->addComponent<Spawner>()->log = &log;
  frame(w);
  EXPECT_EQ(log, (Log{"L.create", "L.enable"}));
  log.clear();
  frame(w);
  EXPECT_EQ(log, (Log{"L.start", "L.update", "L.late"}));
}

TEST(Lifecycle, DestroyDuringUpdateSkipsTheRestOfTheFrameAndFreesAtTheEnd) {
  struct Killer : Component {
    Node* victim = nullptr;
    void onUpdate(float) override {
      if (victim) world().destroy(victim);
      victim = nullptr;
    }
  };
  Log log;  // outlives the world, whose shutdown still records
  World w;
  Node* a = w.createRoot("a");
  Node* b = w.createRoot("b");
  frame(w);
  a->addComponent<Killer>()->victim = b;
  record(b, log, "B");
  frame(w);  // b starts in this frame's start pass, then dies before its update
  EXPECT_EQ(log, (Log{"B.create", "B.enable", "B.start", "B.disable", "B.destroy"}));
  EXPECT_EQ(w.roots().size(), 1u);
}

TEST(Lifecycle, DestroyedNodeLeavesParentAtOnceAndReadsDeadThroughHandlesAndWatches) {
  World w;
  Node* root = w.createRoot("root");
  Node* child = root->createChild("child");
  Handle<Node> h = child->handle();
  LifeWatch watch = child->watch();
  w.destroy(child);
  EXPECT_EQ(root->childCount(), 0u);
  EXPECT_EQ(w.resolve(h), nullptr);
  EXPECT_FALSE(watch.alive());
  w.flushDestroyed();
  // The slot is reused by a new node; the old handle stays dead.
  Node* again = root->createChild("again");
  EXPECT_EQ(again->handle().index, h.index);
  EXPECT_EQ(w.resolve(h), nullptr);
  EXPECT_EQ(w.resolve(again->handle()), again);
}

TEST(Lifecycle, ComponentDestroyKeepsItsNode) {
  Log log;  // outlives the world, whose shutdown still records
  World w;
  Node* n = w.createRoot("n");
  Recorder* r = record(n, log, "A");
  r->destroy();
  EXPECT_EQ(log, (Log{"A.create", "A.enable", "A.disable", "A.destroy"}));
  EXPECT_EQ(n->getComponent<Recorder>(), nullptr);
  w.flushDestroyed();
}

TEST(Lifecycle, SceneSwitchHappensAtTheEndOfTheFrameAndKeepsSurvivors) {
  Log log;  // outlives the world, whose shutdown still records
  World w;
  int loads = 0;
  w.setSceneLoader([&](World& world, const std::string& name) -> Status {
    ++loads;
    record(world.createRoot(name), log, name);
    return {};
  });
  ASSERT_TRUE(w.loadSceneNow("Launch"));
  Node* keep = w.createRoot("GlobalSingleton");
  record(keep, log, "G");
  w.keepAcrossScenes(keep);
  log.clear();
  w.requestScene("Main");
  EXPECT_EQ(loads, 1);  // returns at once
  frame(w);
  EXPECT_EQ(loads, 2);
  EXPECT_EQ(w.currentScene(), "Main");
  EXPECT_NE(w.findByName("GlobalSingleton"), nullptr);
  EXPECT_EQ(w.findByName("Launch"), nullptr);
  EXPECT_NE(w.findByName("Main"), nullptr);
  // The old scene's components were destroyed; the survivor was untouched.
  EXPECT_NE(std::find(log.begin(), log.end(), "Launch.destroy"), log.end());
  EXPECT_EQ(std::find(log.begin(), log.end(), "G.destroy"), log.end());
}

TEST(Lifecycle, EnabledFlagAndHierarchyBothGateLiveness) {
  Log log;  // outlives the world, whose shutdown still records
  World w;
  Node* p = w.createRoot("p");
  Node* c = p->createChild("c");
  Recorder* r = record(c, log, "C");
  log.clear();
  struct Case {
    bool parentActive, childActive, enabled, live;
  } cases[] = {{true, true, true, true},   {false, true, true, false}, {true, false, true, false},
               {true, true, false, false}, {false, false, false, false}};
  for (auto& k : cases) {
    p->setActive(k.parentActive);
    c->setActive(k.childActive);
    r->setEnabled(k.enabled);
    EXPECT_EQ(r->live(), k.live);
    EXPECT_EQ(c->activeInHierarchy(), k.parentActive && k.childActive);
  }
}

// Components whose class has no frame hooks let the passes skip whole subtrees; one that has
// them is found wherever it arrives: attached deep in such a subtree, or moved into one.
TEST(Lifecycle, FramePassesFindHookedComponentsInsideSubtreesOfHooklessOnes) {
  struct Quiet final : Component {
    Quiet() : Component(0) {}
  };
  Log log;
  World w;
  Node* a = w.createRoot("a");
  Node* deep = a->createChild("x")->createChild("y");
  a->addComponent<Quiet>();
  deep->addComponent<Quiet>();
  Node* b = w.createRoot("b");
  b->createChild("z")->addComponent<Quiet>();
  frame(w);
  record(deep, log, "D");
  Node* moved = w.createRoot("m");
  record(moved, log, "M");
  moved->setParent(b->child(0));
  log.clear();
  frame(w);
  EXPECT_EQ(log, (Log{"D.start", "M.start", "D.update", "M.update", "D.late", "M.late"}));
}
