#include <gtest/gtest.h>

#include "engine/time/scheduler.h"

using namespace eng;

namespace {
struct Rig {
  Clock clock;
  Scheduler s{clock};
  void frame(double dt = 1.0 / 60) {
    clock.advance(dt);
    s.runPass();
    s.runEndOfFrame();
  }
};
}  // namespace

TEST(Scheduler, DelayFiresAtTheDeadlineNotBefore) {
  struct Case {
    double delay, step;
    int frames;
    bool fired;
  } cases[] = {
      {1.0, 1.0 / 60, 59, false}, {1.0, 1.0 / 60, 60, true}, {1.0, 1.0 / 60, 61, true},
      {0.5, 0.25, 1, false},      {0.5, 0.25, 2, true},
  };
  for (auto& c : cases) {
    Rig r;
    int n = 0;
    r.s.after(TimeKind::Real, c.delay, [&] { ++n; });
    for (int i = 0; i < c.frames; ++i) r.frame(c.step);
    EXPECT_EQ(n, c.fired ? 1 : 0) << c.delay << " after " << c.frames << " frames of " << c.step;
  }
}

TEST(Scheduler, AtOnceRunsOnTheNextPassNotInsideTheCall) {
  Rig r;
  int n = 0;
  r.s.every(TimeKind::Real, 1.0, [&] { ++n; });
  EXPECT_EQ(n, 0);
  r.frame();
  EXPECT_EQ(n, 1);
  // Started inside a pass: the first tick waits for the next frame.
  int inner = 0;
  r.s.after(TimeKind::Real, 0, [&] { r.s.after(TimeKind::Real, 0, [&] { ++inner; }); });
  r.frame();
  EXPECT_EQ(inner, 0);
  r.frame();
  EXPECT_EQ(inner, 1);
}

TEST(Scheduler, RepeatingTimerFiresOncePerPassAndKeepsItsSchedule) {
  Rig r;
  std::vector<double> at;
  r.s.every(TimeKind::Real, 1.0, [&] { at.push_back(r.clock.realTime()); }, {}, 1.0);
  r.frame(3.5);  // a stall of several periods fires once
  EXPECT_EQ(at.size(), 1u);
  r.frame(0.4);  // 3.9: nothing
  r.frame(0.1);  // 4.0: the schedule continues on whole seconds
  ASSERT_EQ(at.size(), 2u);
  EXPECT_DOUBLE_EQ(at[1], 4.0);
}

TEST(Scheduler, RealTimeRunsWhileGameTimeIsPausedOrScaled) {
  Rig r;
  int real = 0, game = 0;
  r.s.after(TimeKind::Real, 1.0, [&] { ++real; });
  r.s.after(TimeKind::Game, 1.0, [&] { ++game; });
  r.clock.setTimeScale(0);
  r.frame(1.0);
  EXPECT_EQ(real, 1);
  EXPECT_EQ(game, 0);
  r.clock.setTimeScale(0.5);
  r.frame(1.0);
  EXPECT_EQ(game, 0);
  r.frame(1.0);
  EXPECT_EQ(game, 1);
}

TEST(Scheduler, CancelAndDeadOwnersAndOwnerCancellation) {
  Rig r;
  int a = 0, b = 0, c = 0, d = 0;
  auto owner = std::make_unique<Lifetime>();
  Lifetime plot;
  TimerHandle ha = r.s.after(TimeKind::Real, 0, [&] { ++a; });
  r.s.after(TimeKind::Real, 0, [&] { ++b; }, owner->watch());
  r.s.after(TimeKind::Real, 0.5, [&] { ++c; }, plot.watch());
  r.s.every(TimeKind::Real, 0.1, [&] { ++c; }, plot.watch());
  r.s.after(TimeKind::Real, 0, [&] { ++d; });
  r.s.cancel(ha);
  r.s.cancel(ha);  // stale: ignored
  owner.reset();
  r.s.cancelOwner(plot.watch());
  r.frame(1.0);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(r.s.size(), 0u);
}

TEST(Scheduler, CallbackCancellingALaterTimerInTheSamePassStopsIt) {
  Rig r;
  int later = 0;
  TimerHandle second;
  r.s.after(TimeKind::Real, 0, [&] { r.s.cancel(second); });
  second = r.s.after(TimeKind::Real, 0, [&] { ++later; });
  r.frame();
  EXPECT_EQ(later, 0);
}

TEST(Scheduler, WaitUntilAndEndOfFrame) {
  Rig r;
  bool ready = false;
  int steps = 0;
  std::vector<std::string> order;
  r.s.waitUntil([&] { return ready; }, [&] { ++steps; });
  r.frame();
  EXPECT_EQ(steps, 0);
  ready = true;
  r.frame();
  r.frame();
  EXPECT_EQ(steps, 1);
  // Added during a pass: runs at this frame's end; added during the end pass: the next one.
  r.s.after(TimeKind::Real, 0, [&] {
    order.push_back("timer");
    r.s.endOfFrame([&] {
      order.push_back("eof");
      r.s.endOfFrame([&] { order.push_back("eof2"); });
    });
  });
  r.frame();
  EXPECT_EQ(order, (std::vector<std::string>{"timer", "eof"}));
  r.frame();
  EXPECT_EQ(order.back(), "eof2");
}
