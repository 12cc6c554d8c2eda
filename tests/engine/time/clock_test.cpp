/*
 * Advances a clock by hand and checks real time against scaled game time. Every advance adds its
 * full step to real time and the step times the current scale to game time, so a scale change
 * affects later steps only.
 */
#include "engine/time/clock.h"

#include <gtest/gtest.h>

namespace eng {
namespace {

TEST(Clock, SixtyFramesOfOneSixtiethReachOneSecondOnBothClocks) {
  Clock c;
  for (int i = 0; i < 60; ++i) c.advance(1.0 / 60);
  // 1/60 has no exact binary form, yet sixty steps must not end a tick short.
  EXPECT_GE(c.nowTicks(TimeKind::Real), kTicksPerSecond);
  EXPECT_GE(c.nowTicks(TimeKind::Game), kTicksPerSecond);
  EXPECT_NEAR(c.realTime(), 1.0, 1e-6);
  EXPECT_EQ(c.frameCount(), 60u);
}

TEST(Clock, GameTimeFollowsTheScaleAndRealTimeDoesNot) {
  Clock c;
  c.advance(1.0);
  c.setTimeScale(0.5);
  c.advance(1.0);
  EXPECT_DOUBLE_EQ(c.realTime(), 2.0);
  // One second at scale 1 plus one at 0.5.
  EXPECT_DOUBLE_EQ(c.gameTime(), 1.5);
  EXPECT_DOUBLE_EQ(c.gameDelta(), 0.5);
  EXPECT_DOUBLE_EQ(c.realDelta(), 1.0);
  c.setTimeScale(0);
  c.advance(1.0);
  EXPECT_DOUBLE_EQ(c.gameTime(), 1.5);
  EXPECT_DOUBLE_EQ(c.gameDelta(), 0.0);
  EXPECT_DOUBLE_EQ(c.realTime(), 3.0);
}

TEST(Clock, NegativeInputsReadAsZero) {
  Clock c;
  c.setTimeScale(-2);
  EXPECT_EQ(c.timeScale(), 0);
  c.setTimeScale(1);
  c.advance(-1);
  EXPECT_EQ(c.realTime(), 0);
  EXPECT_EQ(toTicks(-0.5), 0);
}

}  // namespace
}  // namespace eng
