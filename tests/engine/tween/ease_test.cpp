/*
 * Checks applyEase against values worked out by hand, then sweeps the enum for exact ends,
 * clamping outside 0 to 1 and continuity just inside both ends. The two back curves get a test of
 * their own because they leave the 0 to 1 range on the way.
 */
#include "engine/tween/ease.h"

#include <gtest/gtest.h>

#include <cmath>

namespace eng {
namespace {

struct EaseCase {
  Ease ease;
  double t;
  double expected;
};

TEST(Ease, KnownPointsMatch) {
  const EaseCase cases[] = {
      {Ease::Linear, 0.5, 0.5},
      {Ease::Linear, 0.25, 0.25},
      {Ease::OutQuad, 0.5, 0.75},
      {Ease::InQuad, 0.5, 0.25},
      {Ease::InOutQuad, 0.25, 0.125},
      {Ease::InOutQuad, 0.75, 0.875},
      {Ease::OutSine, 0.5, std::sqrt(0.5)},
      {Ease::InOutSine, 0.5, 0.5},
      {Ease::InOutSine, 0.25, (1 - std::sqrt(0.5)) / 2},
      {Ease::OutCirc, 0.5, std::sqrt(0.75)},
      {Ease::OutCubic, 0.5, 0.875},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(applyEase(c.ease, c.t), c.expected, 1e-9) << int(c.ease) << " at " << c.t;
}

TEST(Ease, EveryEaseStartsAtZeroAndEndsAtOneAndClampsOutside) {
  // The sweep counts through the enum's integer values, so it covers a new ease only if that is
  // declared between Linear and OutBounce, without gaps in the numbering.
  for (int e = int(Ease::Linear); e <= int(Ease::OutBounce); ++e) {
    EXPECT_EQ(applyEase(Ease(e), 0), 0) << e;
    EXPECT_EQ(applyEase(Ease(e), 1), 1) << e;
    EXPECT_EQ(applyEase(Ease(e), -0.5), 0) << e;
    EXPECT_EQ(applyEase(Ease(e), 1.5), 1) << e;
    // Continuous at the ends: no jump right after 0 or right before 1.
    EXPECT_NEAR(applyEase(Ease(e), 1e-5), 0, 0.01) << e;
    EXPECT_NEAR(applyEase(Ease(e), 1 - 1e-5), 1, 0.01) << e;
  }
}

TEST(Ease, OutBackOvershootsByAboutATenthAndComesBack) {
  double peak = 0;
  for (int i = 0; i <= 100; ++i) peak = std::max(peak, applyEase(Ease::OutBack, i / 100.0));
  EXPECT_NEAR(peak, 1.1, 0.01);
  EXPECT_LT(applyEase(Ease::InBack, 0.2), 0);
}

}  // namespace
}  // namespace eng
