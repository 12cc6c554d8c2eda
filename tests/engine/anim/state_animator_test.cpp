/*
 * Tests StateAnimator, which plays one tween when a bool parameter turns on and another when it
 * turns off. The node is built from scene JSON, so the parsing of the tween fields is covered as
 * well. Tests set the parameter, step the clock, then read the node's scale and alpha and the
 * recorded hook calls.
 */
#include "engine/anim/state_animator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/anim.h"
#include "engine/scene/scene_loader.h"
#include "engine/scene/world.h"

namespace eng {
namespace {

// Builds the scene and records each finished transition as text such as "show=true". The loader
// and tweens refer to members declared above them, so the order must stay.
struct Toast {
  Clock clock;
  Tweens tweens{clock};
  World world;
  ComponentRegistry registry;
  SceneLoader loader{registry, "."};
  StateAnimator* animator = nullptr;
  Node* node = nullptr;
  std::vector<std::string> hooks;

  explicit Toast(const char* json) {
    world.provide(&tweens);
    registerAnimComponents(registry);
    auto doc = parseJson(json);
    EXPECT_TRUE(doc.ok());
    auto built = loader.build(world, *doc, "toast.json", nullptr);
    EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error().message);
    // A constructor cannot use ASSERT, so a failed build leaves animator null and the tests check
    // it before use.
    if (!built.ok()) return;
    node = world.findByName("Toast");
    animator = node->getComponent<StateAnimator>();
    animator->setOnTransitionEnd(
        [this](std::string_view p, bool v) { hooks.push_back(std::string(p) + (v ? "=true" : "=false")); });
  }
  // Tweens alone are driven here; the world's own updates are not run.
  void step(double dt) {
    clock.advance(dt);
    tweens.update();
  }
};

// Disappear leaves scale alone, so a scale cut off midway stays visible to the test.
constexpr const char* kToast = R"({"nodes": [{"name": "Toast", "components": [{"class": "StateAnimator",
  "param": "show",
  "appear": {"scale": [0, 1], "alpha": [0, 1], "duration": 0.2, "ease": "linear"},
  "disappear": {"alpha": [1, 0], "duration": 0.2, "ease": "linear"}}]}]})";

TEST(StateAnimator, TurningTheParameterOnPlaysAppearAndCallsTheHookAtItsEnd) {
  Toast t(kToast);
  ASSERT_TRUE(t.animator);
  t.animator->setBool("show", true);
  EXPECT_TRUE(t.animator->getBool("show"));
  // Half of the 0.2 s linear tween, so both values are at 0.5.
  t.step(0.1);
  EXPECT_NEAR(t.node->localScale().x, 0.5, 1e-5);
  EXPECT_NEAR(t.node->groupAlpha(), 0.5, 1e-5);
  EXPECT_TRUE(t.hooks.empty());
  t.step(0.1);
  EXPECT_FLOAT_EQ(t.node->localScale().x, 1);
  EXPECT_EQ(t.hooks, (std::vector<std::string>{"show=true"}));
}

TEST(StateAnimator, AChangeMidwayKillsTheRunningTweenWithoutItsHook) {
  Toast t(kToast);
  ASSERT_TRUE(t.animator);
  t.animator->setBool("show", true);
  t.step(0.1);
  t.animator->setBool("show", false);
  t.animator->setBool("show", false);  // no change: nothing restarts
  // Disappear starts from its own 1 and not from the alpha reached so far: halfway it gives 0.5,
  // where a start at 0.5 would give 0.25.
  t.step(0.1);
  EXPECT_NEAR(t.node->localScale().x, 0.5, 1e-5);  // appear stopped where it stood
  EXPECT_NEAR(t.node->groupAlpha(), 0.5, 1e-5);
  t.step(0.1);
  EXPECT_EQ(t.hooks, (std::vector<std::string>{"show=false"}));
}

// An unknown ease name fails the build, and the message holds both the node and the bad value.
TEST(StateAnimator, ABadTweenFieldIsASceneErrorNamingTheNode) {
  World world;
  ComponentRegistry registry;
  registerAnimComponents(registry);
  SceneLoader loader{registry, "."};
  auto doc = parseJson(R"({"nodes": [{"name": "Toast", "components": [{"class": "StateAnimator",
    "appear": {"scale": [0, 1], "ease": "wobbly"}}]}]})");
  auto built = loader.build(world, *doc, "toast.json", nullptr);
  ASSERT_FALSE(built.ok());
  EXPECT_NE(built.error().message.find("Toast"), std::string::npos) << built.error().message;
  EXPECT_NE(built.error().message.find("wobbly"), std::string::npos) << built.error().message;
}

}  // namespace
}  // namespace eng
