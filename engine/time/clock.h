#pragma once
#include <cstdint>

namespace eng {

// Which clock a timer or tween counts: game time follows the time scale, real time does not.
enum class TimeKind { Game, Real };

// The injected frame clock. The host calls advance() once per frame with the frame's real
// delta (the headless host passes 1/60 s). Time is kept in whole microseconds so that sixty
// frames of 1/60 s reach exactly one second.
class Clock {
 public:
  void advance(double realDelta);

  double realTime() const { return realUs_ * 1e-6; }
  double gameTime() const { return gameUs_ * 1e-6; }
  double time(TimeKind k) const { return k == TimeKind::Real ? realTime() : gameTime(); }
  int64_t micros(TimeKind k) const { return k == TimeKind::Real ? realUs_ : gameUs_; }
  float realDelta() const { return float(realDeltaUs_ * 1e-6); }
  float gameDelta() const { return float(gameDeltaUs_ * 1e-6); }
  float delta(TimeKind k) const { return k == TimeKind::Real ? realDelta() : gameDelta(); }
  double timeScale() const { return scale_; }
  void setTimeScale(double s) { scale_ = s < 0 ? 0 : s; }
  uint64_t frameCount() const { return frames_; }

 private:
  int64_t realUs_ = 0, gameUs_ = 0, realDeltaUs_ = 0, gameDeltaUs_ = 0;
  double gameRemainder_ = 0;
  double scale_ = 1;
  uint64_t frames_ = 0;
};

int64_t toMicros(double seconds);

}  // namespace eng
