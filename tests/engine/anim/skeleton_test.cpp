/*
 * Tests how SkeletonAnimation plays named animations, which here are just names with lengths in
 * seconds. Time moves only when a test steps it, so completions and leftover time can be worked
 * out exactly. Callbacks append to a log, whose order and size show which entries completed. The
 * later tests read the lengths from files and from scene JSON.
 */
#include "engine/anim/skeleton.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/anim/anim.h"
#include "engine/base/log.h"
#include "engine/scene/scene_loader.h"
#include "engine/scene/world.h"
#include "engine/tween/tween.h"

namespace eng {
namespace {

// A small hand-driven engine with one animated node. Member order matters: tweens needs the clock,
// and the world is declared after the services it is given, so it is destroyed before them.
struct Frames {
  Clock clock;
  Tweens tweens{clock};
  SkeletonLibrary library;
  World world;
  Node* node = world.createRoot("spine");
  SkeletonAnimation* anim = nullptr;
  std::vector<std::string> log;

  // The services are provided before the component is added, and "hero" is in the library before
  // the component asks for it.
  Frames() {
    world.provide(&clock);
    world.provide(&tweens);
    world.provide(&library);
    library.add("hero", {{{"animation", 1.0}, {"1", 0.5}, {"2", 0.25}}});
    anim = node->addComponent<SkeletonAnimation>();
    anim->setSkeleton("hero");
  }
  // One frame: time advances first, then starts, updates, tweens and late updates run, and
  // destroyed nodes go last. Updates receive the game delta, which follows the time scale.
  void step(double dt = 1.0 / 60) {
    clock.advance(dt);
    world.runStarts();
    world.runUpdates(float(clock.gameDelta()));
    tweens.update();
    world.runLateUpdates(float(clock.gameDelta()));
    world.flushDestroyed();
  }
  void run(double seconds, double dt = 1.0 / 60) {
    // Rounded, not truncated, because a quotient such as 0.5 / (1.0 / 60) may land just below the
    // whole number and lose a frame.
    for (int i = 0, n = int(std::lround(seconds / dt)); i < n; ++i) step(dt);
  }
  // The callback keeps a pointer to this fixture, so it must not run after the fixture is gone.
  SkeletonAnimation::Callback note(std::string what) {
    return [this, what] { log.push_back(what); };
  }
};

TEST(SkeletonAnimation, ANonLoopingEntryCompletesOnceAtItsEndAndHoldsItsLastFrame) {
  Frames f;
  f.step();  // the component's first frame starts it
  f.anim->setAnimation("animation", false, f.note("done"));
  // 59 of the 60 frames in the one-second animation, so the next step reaches its end.
  f.run(59.0 / 60);
  EXPECT_TRUE(f.log.empty());
  f.step();
  EXPECT_EQ(f.log, (std::vector<std::string>{"done"}));
  f.run(1);
  EXPECT_EQ(f.log.size(), 1u);
  EXPECT_EQ(f.anim->currentAnimation(), "animation");
  EXPECT_DOUBLE_EQ(f.anim->time(), 1.0);
}

TEST(SkeletonAnimation, ALoopingEntryCompletesAtEachLoopEndAndWraps) {
  Frames f;
  f.step();
  f.anim->setAnimation("1", true, f.note("loop"));
  // Five steps of 0.25 s over a 0.5 s loop pass its end at 0.5 and 1.0, giving two completions and
  // leaving 0.25 s.
  f.run(1.25, 0.25);
  EXPECT_EQ(f.log.size(), 2u);
  EXPECT_NEAR(f.anim->time(), 0.25, 1e-9);
  f.step(2);  // several loops in one frame: one completion
  EXPECT_EQ(f.log.size(), 3u);
}

TEST(SkeletonAnimation, AQueuedEntryFollowsTheCurrentOneWithTheTimeLeftOver) {
  Frames f;
  f.step();
  f.anim->setAnimation("1", false, f.note("1"));
  f.anim->addAnimation("animation", false, f.note("animation"));
  EXPECT_EQ(f.anim->queued(), 1u);
  f.step(0.4);
  EXPECT_EQ(f.anim->currentAnimation(), "1");
  // 0.4 + 0.2 is 0.6 s against a length of 0.5 s, so the queued entry begins 0.1 s in and no time
  // is lost at the change.
  f.step(0.2);
  EXPECT_EQ(f.anim->currentAnimation(), "animation");
  EXPECT_NEAR(f.anim->time(), 0.1, 1e-9);
  EXPECT_EQ(f.log, (std::vector<std::string>{"1"}));
}

TEST(SkeletonAnimation, AQueuedEntryAfterALoopWaitsForTheEndOfThatLoop) {
  Frames f;
  f.step();
  f.anim->setAnimation("1", true);
  f.step(0.3);
  f.anim->addAnimation("2", true);
  f.step(0.1);
  EXPECT_EQ(f.anim->currentAnimation(), "1");
  // The total is 0.55 s, so the loop ends at 0.5 s and the next entry takes the remaining 0.05 s.
  // Queueing at 0.3 s does not cut the loop short.
  f.step(0.15);
  EXPECT_EQ(f.anim->currentAnimation(), "2");
  EXPECT_NEAR(f.anim->time(), 0.05, 1e-9);
}

TEST(SkeletonAnimation, QueueRightAfterAClearPlaysAtOnce) {
  Frames f;
  f.step();
  f.anim->setAnimation("1", true, f.note("dropped"));
  f.anim->setToSetupPose();
  // With nothing left to wait for, the next addAnimation becomes current at once. The cleared
  // entry never reports, and the setup pose lasts until a frame applies the new one.
  f.anim->clearTracks();
  EXPECT_EQ(f.anim->currentAnimation(), "");
  f.anim->addAnimation("2", false, f.note("2"));
  EXPECT_EQ(f.anim->currentAnimation(), "2");
  EXPECT_TRUE(f.anim->atSetupPose());
  f.step(0.25);
  EXPECT_FALSE(f.anim->atSetupPose());
  EXPECT_EQ(f.log, (std::vector<std::string>{"2"}));
}

TEST(SkeletonAnimation, SetReplacesTheCurrentEntryAndDropsTheQueue) {
  Frames f;
  f.step();
  f.anim->setAnimation("1", false, f.note("1"));
  f.anim->addAnimation("2", false, f.note("2"));
  f.step(0.25);
  // Replaces "1" halfway through its 0.5 s, so neither it nor the queued "2" completes, although
  // the two seconds below would be enough for both.
  f.anim->setAnimation("animation", false, f.note("animation"));
  EXPECT_EQ(f.anim->queued(), 0u);
  EXPECT_EQ(f.anim->time(), 0);
  f.run(2, 0.25);
  EXPECT_EQ(f.log, (std::vector<std::string>{"animation"}));
}

TEST(SkeletonAnimation, AnUnknownNameLogsAndCompletesOnTheNextFrame) {
  Frames f;
  f.step();
  LogCapture logs;
  // An unknown name still completes, so code waiting for the callback goes on. It completes in the
  // next frame and not inside this call, which lets the caller finish its own work first.
  f.anim->setAnimation("Color_Blue", false, f.note("done"));
  EXPECT_TRUE(logs.contains("spine: skeleton 'hero' has no animation 'Color_Blue'"));
  EXPECT_TRUE(f.log.empty());
  f.step();
  EXPECT_EQ(f.log, (std::vector<std::string>{"done"}));
  f.run(0.5);
  EXPECT_EQ(f.log.size(), 1u);

  // Handed over by a queue, it still waits for the next frame.
  f.log.clear();
  f.anim->setAnimation("2", false, f.note("2"));
  f.anim->addAnimation("nope", true, f.note("nope"));
  // "2" ends exactly here and hands over to "nope", whose completion waits one more step. Its loop
  // flag does not hold it back.
  f.step(0.25);
  EXPECT_EQ(f.log, (std::vector<std::string>{"2"}));
  f.step();
  EXPECT_EQ(f.log, (std::vector<std::string>{"2", "nope"}));
}

TEST(SkeletonAnimation, ItPausesWhileInactiveAndFollowsGameTime) {
  Frames f;
  f.step();
  f.anim->setAnimation("animation", false);
  f.node->setActive(false);
  // Half a second passes on the clock, but the inactive node gets none of it.
  f.run(0.5);
  EXPECT_EQ(f.anim->time(), 0);
  f.node->setActive(true);
  f.clock.setTimeScale(0.5);
  f.step();  // 1/120 s of game time
  f.step(0.5);
  // The tolerance is wider than elsewhere since the deltas reach the component as floats.
  EXPECT_NEAR(f.anim->time(), 0.25 + 1.0 / 120, 1e-6);
}

TEST(SkeletonAnimation, CompletionsDieWithTheComponentAndMayDestroyIt) {
  Frames f;
  f.step();
  f.anim->setAnimation("1", false, f.note("never"));
  // From here f.anim must not be used: the node and its component go at the end of the next step.
  f.world.destroy(f.node);
  f.run(1);
  EXPECT_TRUE(f.log.empty());

  Node* cell = f.world.createRoot("cell");
  auto* fx = cell->addComponent<SkeletonAnimation>();
  // Gives the lengths directly, with no library entry involved.
  fx->setAnimations({{"Color_Red", 0.5}});
  f.step();
  // Destroys the node from inside its own completion. The entry queued behind it must then never
  // report.
  fx->setAnimation("Color_Red", false, [&] { f.world.destroy(cell); });
  fx->addAnimation("Color_Red", false, f.note("after destroy"));
  f.run(1);
  EXPECT_TRUE(f.log.empty());
}

TEST(SkeletonAnimation, ACallbackMaySetTheNextAnimationWhichStartsNextFrame) {
  Frames f;
  f.step();
  f.anim->setAnimation("2", false, [&] { f.anim->setAnimation("1", true); });
  // Passes the end of "2" by 0.05 s, yet the animation set in the callback stands at 0. Unlike a
  // queued entry, it does not inherit the time left over.
  f.step(0.3);
  EXPECT_EQ(f.anim->currentAnimation(), "1");
  EXPECT_EQ(f.anim->time(), 0);
}

class SkeletonFiles : public testing::Test {
 protected:
  // One folder per test process: ctest runs the cases of this fixture in parallel.
  std::filesystem::path root =
      std::filesystem::path(testing::TempDir()) / ("skeleton_files_test_" + std::to_string(::getpid()));
  void SetUp() override {
    std::filesystem::create_directories(root / "anim");
    // One good file, and one whose length is a text, so it is valid JSON but not a valid
    // animation.
    std::ofstream(root / "anim" / "spine_sf.json") << R"({"animations": {"animation": 1.5}})";
    std::ofstream(root / "anim" / "broken.json") << R"({"animations": {"animation": "long"}})";
  }
  void TearDown() override { std::filesystem::remove_all(root); }
};

// A broken file and a missing one both give null and a log line with the file name; the broken one
// also names the animation.
TEST_F(SkeletonFiles, TheLibraryReadsAnimFilesAndNamesTheBrokenOne) {
  SkeletonLibrary lib(root);
  const SkeletonData* sf = lib.find("spine_sf");
  ASSERT_TRUE(sf);
  EXPECT_DOUBLE_EQ(sf->animations.at("animation"), 1.5);
  LogCapture logs;
  EXPECT_EQ(lib.find("broken"), nullptr);
  EXPECT_TRUE(logs.contains("broken.json: animation 'animation'"));
  EXPECT_EQ(lib.find("missing"), nullptr);
  EXPECT_TRUE(logs.contains("missing.json"));
}

// fx takes its length from a library file while bar lists its own in the scene. No frame is run,
// so the start animation must already be current when the build returns.
TEST_F(SkeletonFiles, ASceneNodeLoadsItsSkeletonAndPlaysItsStartAnimation) {
  Clock clock;
  SkeletonLibrary lib(root);
  World world;
  world.provide(&clock);
  world.provide(&lib);
  ComponentRegistry registry;
  registerAnimComponents(registry);
  SceneLoader loader(registry, root);
  auto doc = parseJson(R"({"nodes": [
    {"name": "fx", "components": [{"class": "SkeletonAnimation", "skeleton": "spine_sf",
                                   "startAnimation": "animation", "loop": true}]},
    {"name": "bar", "components": [{"class": "SkeletonAnimation", "animations": {"glow": 0.5},
                                    "startAnimation": "glow"}]}]})");
  ASSERT_TRUE(doc.ok());
  auto built = loader.build(world, *doc, "test.json", nullptr);
  ASSERT_TRUE(built.ok()) << built.error().message;
  auto* fx = world.findByName("fx")->getComponent<SkeletonAnimation>();
  auto* bar = world.findByName("bar")->getComponent<SkeletonAnimation>();
  EXPECT_EQ(fx->currentAnimation(), "animation");
  EXPECT_TRUE(fx->currentLoops());
  EXPECT_DOUBLE_EQ(fx->duration(), 1.5);
  EXPECT_DOUBLE_EQ(bar->duration(), 0.5);

  auto bad = parseJson(R"({"nodes": [{"name": "x", "components": [
    {"class": "SkeletonAnimation", "animations": {"a": -1}}]}]})");
  // A negative length fails the whole build, and the message carries the document name passed
  // here.
  auto failed = loader.build(world, *bad, "bad.json", nullptr);
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().message.find("bad.json"), std::string::npos) << failed.error().message;
}

}  // namespace
}  // namespace eng
