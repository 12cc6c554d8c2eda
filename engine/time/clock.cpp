#include "engine/time/clock.h"

#include <cmath>

namespace eng {

int64_t toMicros(double seconds) { return int64_t(std::llround(seconds * 1e6)); }

void Clock::advance(double realDelta) {
  if (!(realDelta > 0)) realDelta = 0;
  realDeltaUs_ = toMicros(realDelta);
  realUs_ += realDeltaUs_;
  // Keep the fraction of a microsecond so a small scale does not lose time frame by frame.
  double game = realDeltaUs_ * scale_ + gameRemainder_;
  gameDeltaUs_ = int64_t(std::floor(game));
  gameRemainder_ = game - double(gameDeltaUs_);
  gameUs_ += gameDeltaUs_;
  ++frames_;
}

}  // namespace eng
