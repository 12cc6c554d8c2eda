#pragma once
#include <cstdint>

namespace eng {

// Which clock a timer, tween or reading counts on. Game time follows the time scale; real
// time is the unscaled frame time the host passes in.
enum class TimeKind { Game, Real };

// Time is counted in integer nanoseconds so that deadlines are exact: 60 frames of 1/60 s
// reach 1 s (each frame rounds to 16 666 667 ns), and "exactly at" needs no epsilon.
using Ticks = int64_t;
constexpr Ticks kTicksPerSecond = 1'000'000'000;
Ticks toTicks(double seconds);  // rounded to the nearest tick; negative gives 0
constexpr double toSeconds(Ticks t) { return double(t) / double(kTicksPerSecond); }

// A length of time that carries its clock, so the two cannot be mixed silently.
struct TimeSpan {
  TimeKind kind = TimeKind::Game;
  double seconds = 0;
};
constexpr TimeSpan gameSeconds(double s) { return {TimeKind::Game, s}; }
constexpr TimeSpan realSeconds(double s) { return {TimeKind::Real, s}; }

// The frame clock. It never reads the machine's clock: the host calls advance() once per frame
// with the frame's real delta (the headless host passes 1/60).
class Clock {
 public:
  void advance(double realDt);

  double realTime() const { return toSeconds(real_); }
  double gameTime() const { return toSeconds(game_); }
  double realDelta() const { return toSeconds(realDelta_); }
  double gameDelta() const { return toSeconds(gameDelta_); }
  double now(TimeKind k) const { return k == TimeKind::Game ? gameTime() : realTime(); }
  double delta(TimeKind k) const { return k == TimeKind::Game ? gameDelta() : realDelta(); }
  Ticks nowTicks(TimeKind k) const { return k == TimeKind::Game ? game_ : real_; }
  Ticks deltaTicks(TimeKind k) const { return k == TimeKind::Game ? gameDelta_ : realDelta_; }

  // Applies from the next advance(). Negative scales read as 0.
  double timeScale() const { return scale_; }
  void setTimeScale(double scale) { scale_ = scale < 0 ? 0 : scale; }

  uint64_t frameCount() const { return frames_; }

 private:
  Ticks real_ = 0, game_ = 0;
  Ticks realDelta_ = 0, gameDelta_ = 0;
  double scale_ = 1;
  uint64_t frames_ = 0;
};

}  // namespace eng
