/*
 * Turns each frame's real delta into whole ticks, scales it for game time and adds both to the
 * running totals.
 */
#include "engine/time/clock.h"

#include <cmath>

namespace eng {

Ticks toTicks(double seconds) {
  if (!(seconds > 0)) return 0;
  return Ticks(std::llround(seconds * double(kTicksPerSecond)));
}

void Clock::advance(double realDt) {
  realDelta_ = toTicks(realDt);
  gameDelta_ = scale_ == 1 ? realDelta_ : Ticks(std::llround(double(realDelta_) * scale_));
  real_ += realDelta_;
  game_ += gameDelta_;
  ++frames_;
}

}  // namespace eng
