/*
 * Evaluates easing curves as closed formulas, picking one by enum value. Progress at or beyond
 * either end is answered before any formula runs, so the formulas only shape what lies between.
 */
#include "engine/tween/ease.h"

#include <cmath>

namespace eng {
namespace {
constexpr double kPiD = 3.14159265358979323846;
constexpr double kBack = 1.70158;
constexpr double kBackInOut = kBack * 1.525;

// Four parabola pieces that meet at 1, each later one shallower. At t = 0.5 the second applies: t
// becomes about -0.0455 and the result is 0.0156 + 0.75, about 0.766.
double outBounce(double t) {
  const double n = 7.5625, d = 2.75;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) return t -= 1.5 / d, n * t * t + 0.75;
  if (t < 2.5 / d) return t -= 2.25 / d, n * t * t + 0.9375;
  return t -= 2.625 / d, n * t * t + 0.984375;
}
}  // namespace

double applyEase(Ease ease, double t) {
  // Exact ends matter for the exponential eases: the InExpo formula gives 2^-10, not 0, at t = 0,
  // and OutExpo falls equally short of 1 at t = 1.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2 - t);
    case Ease::InOutQuad: return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: return 1 - std::pow(1 - t, 3);
    case Ease::InOutCubic: return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
    case Ease::InSine: return 1 - std::cos(t * kPiD / 2);
    case Ease::OutSine: return std::sin(t * kPiD / 2);
    case Ease::InOutSine: return -(std::cos(kPiD * t) - 1) / 2;
    case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
    case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
    case Ease::InOutCirc:
      return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2 : (std::sqrt(1 - std::pow(-2 * t + 2, 2)) + 1) / 2;
    case Ease::InExpo: return std::pow(2, 10 * t - 10);
    case Ease::OutExpo: return 1 - std::pow(2, -10 * t);
    case Ease::InBack: return (kBack + 1) * t * t * t - kBack * t * t;
    case Ease::OutBack: return 1 + (kBack + 1) * std::pow(t - 1, 3) + kBack * std::pow(t - 1, 2);
    case Ease::InOutBack:
      return t < 0.5 ? std::pow(2 * t, 2) * ((kBackInOut + 1) * 2 * t - kBackInOut) / 2
                     : (std::pow(2 * t - 2, 2) * ((kBackInOut + 1) * (t * 2 - 2) + kBackInOut) + 2) / 2;
    case Ease::OutBounce: return outBounce(t);
  }
  return t;
}

}  // namespace eng
