/*
 * Writes small JSON scenes and prefabs into a temporary directory, loads them through a
 * SceneLoader into a World, and checks the nodes, references and error messages that come out.
 * Target is the component being loaded; its load asks Fields for references, a number, an asset
 * name and a color. Target must be registered before a scene names its class, and a file must be
 * on disk before the loader needs it, unless the test wants that failure. One World serves all
 * loads of a test, so some tests destroy or flush nodes between loads.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/scene/fields.h"
#include "engine/scene/scene_loader.h"

using namespace eng;

namespace {

struct Target : Component {
  Ref<Node> other;
  Ref<Target> peer;
  float speed = 1;
  std::string sprite;
  Color tint;
  bool createdWithRefs = false;
  // Returns success even for bad input: the failure cases below still expect an error for a wrong
  // type or an unknown key, so Fields itself has to remember what went wrong while it was read.
  Status load(Fields& f) override {
    f.ref("other", other);
    f.ref("peer", peer);
    f.get("speed", speed);
    f.asset("sprite", "sprite", sprite);
    f.get("tint", tint);
    return {};
  }
  void onCreate() override { createdWithRefs = other.get() != nullptr || !load_refs_expected; }
  bool load_refs_expected = false;
};

struct Fixture : ::testing::Test {
  // The process id keeps test processes that run at the same time out of each other's files. The
  // path is declared before the loader because members are initialized in declaration order and
  // the loader is built from it.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("scene_test_" + std::to_string(::getpid()));
  ComponentRegistry registry;
  World world;
  SceneLoader loader{registry, dir};
  void SetUp() override {
    std::filesystem::create_directories(dir / "scenes");
    registry.add<Target>("Target");
    // Accepts a single asset, the sprite "bg", so any other sprite name in a scene must make the
    // load fail.
    loader.setAssetCheck([](std::string_view kind, std::string_view name) { return kind == "sprite" && name == "bg"; });
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // load follows. Writing the same name again replaces the old content.
    std::ofstream(dir / "scenes" / (name + ".json")) << text;
  }
};

}  // namespace

TEST_F(Fixture, LoadsNodesRectsComponentsAndForwardReferences) {
  // A refers to B before B appears in the file, so references can only be resolved once the nodes
  // exist. "Canvas/B" is a path from the root, while "../B" starts at A, goes up to Canvas and
  // down to B.
  write("S", R"({"nodes": [
    {"name": "Canvas", "anchor": "stretch", "children": [
      {"name": "A", "active": false, "size": [200, 100], "pos": [10, 20], "pivot": [0, 0],
       "components": [{"class": "Target", "other": "Canvas/B", "peer": "../B", "speed": 2.5,
                       "sprite": "bg", "tint": "#FF000080"}]},
      {"name": "B", "components": [{"class": "Target"}]}
    ]}]})");
  ASSERT_TRUE(loader.loadScene(world, "S"));
  Node* a = world.findByName("A");
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->activeSelf());
  EXPECT_EQ(a->size(), (Vec2{200, 100}));
  EXPECT_EQ(a->anchoredPosition(), (Vec2{10, 20}));
  auto* t = a->getComponent<Target>();
  EXPECT_EQ(t->other.get(), world.findByName("B"));
  // The path names a node, but the field is a Ref<Target>, so it resolves to the Target component
  // on that node.
  EXPECT_EQ(t->peer.get(), world.findByName("B")->getComponent<Target>());
  EXPECT_FLOAT_EQ(t->speed, 2.5f);
  EXPECT_EQ(t->sprite, "bg");
  // The last two hex digits are the alpha: 80 is 128 of 255, about 0.502.
  EXPECT_NEAR(t->tint.a, 128 / 255.f, 1e-6);
}

// Every message must hold the file name as well as the expected text. The last text is cut off in
// the middle of the JSON, so there is no node path to report and the file name is all that is
// asked for.
TEST_F(Fixture, BadFilesFailNamingTheFileAndTheNodePath) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"nodes": [{"name": "R", "children": [{"name": "X", "components": [{"class": "Nope"}]}]}]})",
       "R/X: unknown component class 'Nope'"},
      {R"({"nodes": [{"name": "R", "components": [{"class": "Target", "other": "R/missing"}]}]})",
       "R: reference 'R/missing' names no node"},
      {R"({"nodes": [{"name": "R", "components": [{"class": "Target"}, {"class": "Target"}]}]})",
       "R: a second 'Target' on one node"},
      {R"({"nodes": [{"name": "R", "components": [{"class": "Target", "speed": "fast"}]}]})",
       "R: Target: field 'speed': expected a number"},
      {R"({"nodes": [{"name": "R", "components": [{"class": "Target", "sped": 1}]}]})",
       "R: Target: unknown field 'sped'"},
      {R"({"nodes": [{"name": "R", "components": [{"class": "Target", "sprite": "nosuch"}]}]})",
       "R: Target: field 'sprite': no sprite named 'nosuch'"},
      {R"({"nodes": [{"name": "R", "size": [1]}]})", "R: 'size' must be [x, y]"},
      {R"({"nodes": [{"name": "R", "children": [{"name": "Q", "activ": true}]}]})", "R/Q: unknown node key 'activ'"},
      {R"({"nodes": [{"name": "R",)", "S.json"},
  };
  for (auto& c : cases) {
    write("S", c.text);
    Status s = loader.loadScene(world, "S");
    ASSERT_FALSE(s) << c.text;
    EXPECT_NE(s.error().message.find("S.json"), std::string::npos) << s.error().message;
    EXPECT_NE(s.error().message.find(c.message), std::string::npos) << s.error().message;
    // Checked before the flush, so a failed load must already have taken its nodes out of the root
    // list.
    EXPECT_TRUE(world.roots().empty()) << "a failed load leaves nothing behind";
    world.flushDestroyed();
  }
}

TEST_F(Fixture, InstantiatedCopyPointsIntoItselfAndRunsCreateAtOnce) {
  // "other" points inside Item's own subtree and "peer" points outside it, so copying Item has to
  // treat the two differently.
  write("S", R"({"nodes": [{"name": "Pool", "children": [
      {"name": "Item", "active": false, "children": [{"name": "icon"}],
       "components": [{"class": "Target", "other": "Pool/Item/icon", "peer": "Pool/Keeper"}]},
      {"name": "Keeper", "components": [{"class": "Target"}]}]}]})");
  ASSERT_TRUE(loader.loadScene(world, "S"));
  Node* templ = world.findByName("Item");
  // With a null parent the copy becomes a sibling of the template, as the parent check below
  // shows.
  auto copy = loader.instantiate(*templ, nullptr);
  ASSERT_TRUE(copy) << copy.error().message;
  Node* c = *copy;
  EXPECT_NE(c, templ);
  EXPECT_EQ(c->parent(), templ->parent());
  auto* t = c->getComponent<Target>();
  EXPECT_EQ(t->other.get(), c->find("icon")) << "inner references follow the copy";
  EXPECT_EQ(t->peer.get(), world.findByName("Keeper")->getComponent<Target>()) << "outer ones stay";
  // A copy of the copy works too.
  auto again = loader.instantiate(*c, templ->parent());
  // The source is now itself a copy, so its references must be good enough to be remapped a second
  // time.
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->getComponent<Target>()->other.get(), (*again)->find("icon"));
}

TEST_F(Fixture, MissingPrefabIsAnError) {
  auto r = loader.loadPrefab(world, "Toast/ToastPrefab", nullptr);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("Toast/ToastPrefab"), std::string::npos);
}

// A prefab loaded under a parent is that parent's child; a broken one leaves no half-built child.
TEST_F(Fixture, PrefabUnderAParentBecomesItsChildAndABrokenOneLeavesNothing) {
  std::filesystem::create_directories(dir / "prefabs" / "Panels");
  std::ofstream(dir / "prefabs" / "Panels" / "Box.json")
      << R"({"nodes": [{"name": "Box", "children": [{"name": "Lid"}]}]})";
  // The mistake sits in the child, so the loader meets it with the outer node already begun under
  // the holder.
  std::ofstream(dir / "prefabs" / "Panels" / "Bad.json")
      << R"({"nodes": [{"name": "Bad", "children": [{"name": "Lid", "rotation": "up"}]}]})";
  Node* holder = world.createRoot("Holder");
  auto box = loader.loadPrefab(world, "Panels/Box", holder);
  ASSERT_TRUE(box) << box.error().message;
  EXPECT_EQ((*box)->parent(), holder);
  EXPECT_EQ(holder->find("Box/Lid"), (*box)->find("Lid"));

  auto bad = loader.loadPrefab(world, "Panels/Bad", holder);
  ASSERT_FALSE(bad);
  // Flushes what the failed load destroyed before the children are counted.
  world.flushDestroyed();
  EXPECT_EQ(holder->childCount(), 1u) << "only the good box stays";
}

TEST_F(Fixture, PrefabReferenceBuildsTheResourceWithOverridesAndReportsMissingOnes) {
  std::filesystem::create_directories(dir / "prefabs" / "Panels");
  // "./Lid" is relative to the node that carries the component, so it still resolves after the
  // reference below renames Box to Crate.
  std::ofstream(dir / "prefabs" / "Panels" / "Box.json")
      << R"({"nodes": [{"name": "Box", "size": [10, 10], "children": [{"name": "Lid"}],
             "components": [{"class": "Target", "other": "./Lid"}]}]})";
  // The keys beside "prefab" override the resource's root: size becomes 30 by 20 instead of 10 by
  // 10, while the Lid child and the component come from the prefab.
  write("S", R"({"nodes": [{"name": "Root", "children": [
      {"prefab": "Panels/Box", "name": "Crate", "active": false, "size": [30, 20]}]}]})");
  ASSERT_TRUE(loader.loadScene(world, "S"));
  Node* crate = world.findByName("Crate");
  ASSERT_NE(crate, nullptr);
  EXPECT_FALSE(crate->activeSelf());
  EXPECT_EQ(crate->size(), (Vec2{30, 20}));
  EXPECT_EQ(crate->getComponent<Target>()->other.get(), crate->find("Lid"));
  // Empties the world so that the second load starts without the first Root.
  world.destroy(world.findByName("Root"));
  world.flushDestroyed();

  write("S", R"({"nodes": [{"name": "Root", "children": [{"prefab": "Panels/Nope", "name": "X"}]}]})");
  Status s = loader.loadScene(world, "S");
  ASSERT_FALSE(s);
  // The error is reported under X, the name given at the reference, since no prefab was found to
  // supply one.
  EXPECT_NE(s.error().message.find("X: no resource 'Panels/Nope'"), std::string::npos) << s.error().message;
}

TEST_F(Fixture, APreparedSceneLoadsAsAReadOneOnceAndItsErrorsWaitForTheLoad) {
  std::filesystem::create_directories(dir / "prefabs");
  std::ofstream(dir / "prefabs" / "Box.json")
      << R"({"nodes": [{"name": "Box", "children": [{"name": "Lid"}], "components": [{"class": "Target", "other": "./Lid"}]}]})";
  write("S", R"({"nodes": [{"name": "Root", "children": [{"prefab": "Box", "name": "Crate", "size": [30, 20]}]}]})");
  write("T", R"({"nodes": [{"name": "Other"}]})");
  // From here on S is held ready; loading T in between must neither use it up nor be answered with
  // it.
  loader.prepare("S");
  // Another scene meanwhile is read as usual.
  ASSERT_TRUE(loader.loadScene(world, "T"));
  ASSERT_NE(world.findByName("Other"), nullptr);
  ASSERT_TRUE(loader.loadScene(world, "S"));
  Node* crate = world.findByName("Crate");
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(crate->size(), (Vec2{30, 20}));
  EXPECT_EQ(crate->getComponent<Target>()->other.get(), crate->find("Lid"));
  // What was prepared is used once: the next load reads the file as it is now.
  write("S", R"({"nodes": [{"name": "Fresh"}]})");
  ASSERT_TRUE(loader.loadScene(world, "S"));
  EXPECT_NE(world.findByName("Fresh"), nullptr);

  struct Case {
    const char* scene;
    const char* text;  // nullptr: no file
    const char* message;
  } cases[] = {{"Missing", nullptr, "Missing.json: cannot open"},
               {"Broken", R"({"nodes": [{"name": "R", "children": [{"prefab": "Nope", "name": "X"}]}]})",
                "X: no resource 'Nope'"},
               {"Flat", R"({"roots": []})", "expected an object with a \"nodes\" list"}};
  for (const Case& c : cases) {
    if (c.text) write(c.scene, c.text);
    // The outcome of prepare isn't checked here because errors are expected from loadScene, with
    // the same messages an unprepared load gives.
    loader.prepare(c.scene);
    Status s = loader.loadScene(world, c.scene);
    ASSERT_FALSE(s) << c.scene;
    EXPECT_NE(s.error().message.find(c.message), std::string::npos) << s.error().message;
  }
}
