/*
 * Drives a Scheduler by hand through a Clock and checks when callbacks run, in which order, and
 * when they are dropped. A frame advances the clock, then runs the timer pass, then the
 * end-of-frame pass; callbacks leave their trace in a log or a counter that the test compares.
 * Timers are tied to an owner, usually a node in the World, whose death drops them. Tests that
 * need to look between the passes, or to run one without time moving, call the clock and scheduler
 * directly instead of using step.
 */
#include "engine/time/scheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/scene/world.h"

namespace eng {
namespace {

// One frame as the App runs it, minus everything but timers.
struct Frames {
  // Declaration order matters: the scheduler is built on the clock, and the owner node is created
  // from the world, so each has to follow what it uses.
  Clock clock;
  Scheduler timers{clock};
  World world;
  Node* owner = world.createRoot("owner");
  std::vector<std::string> log;

  void step(double dt = 1.0 / 60) {
    clock.advance(dt);
    timers.runTimers();
    timers.runEndOfFrame();
  }
  // Frames until `fired` turns true, up to `limit`; 0 when it never does.
  int framesUntil(const bool& fired, double dt, int limit = 1000) {
    // The flag is taken by reference so that a callback's write during step is seen here. Counting
    // starts at 1, which leaves 0 free to mean that it never fired.
    for (int i = 1; i <= limit; ++i) {
      step(dt);
      if (fired) return i;
    }
    return 0;
  }
  Scheduler::Callback note(std::string what) {
    // Copies the text but captures this, so the callback must not run after its Frames is gone.
    return [this, what] { log.push_back(what); };
  }
};

struct DeadlineCase {
  const char* name;
  double delay;
  double dt;
  int frame;  // first frame in which the timer fires
};

class SchedulerDeadline : public testing::TestWithParam<DeadlineCase> {};

TEST_P(SchedulerDeadline, FiresInTheFirstPassAtOrPastTheDeadline) {
  const auto& c = GetParam();
  // At the clock's default scale game time and real time advance together, so both kinds must fire
  // in the same frame.
  for (TimeKind kind : {TimeKind::Game, TimeKind::Real}) {
    Frames f;
    bool fired = false;
    f.timers.after({kind, c.delay}, [&] { fired = true; }, f.owner);
    EXPECT_EQ(f.framesUntil(fired, c.dt), c.frame) << c.name;
  }
}

// Sixty added steps of 1/60 may not sum to exactly 1.0, yet frame 60 is expected, so tiny rounding
// errors must be tolerated. The tolerance has a limit: two steps of 0.4999999 give 0.9999998,
// which is 2e-7 short, and the timer has to wait for frame 3.
INSTANTIATE_TEST_SUITE_P(
    Edges, SchedulerDeadline,
    testing::Values(DeadlineCase{"exactly at, 60 frames of 1/60", 1.0, 1.0 / 60, 60},
                    DeadlineCase{"just under a frame boundary", 1.0 - 1e-4, 1.0 / 60, 60},
                    DeadlineCase{"just over a frame boundary", 1.0 + 1e-4, 1.0 / 60, 61},
                    DeadlineCase{"exactly at with exact steps", 0.5, 0.25, 2},
                    DeadlineCase{"passed in the middle of a frame", 0.5, 0.3, 2},
                    DeadlineCase{"at once", 0.0, 1.0 / 60, 1},
                    DeadlineCase{"clock a hair under the deadline", 1.0, 0.4999999, 3},
                    DeadlineCase{"one frame", 1.0 / 60, 1.0 / 60, 1}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so "at once"
      // becomes "at_once". The cast is needed because isalnum is undefined for negative char
      // values.
      std::string s = info.param.name;
      for (char& ch : s)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

TEST(Scheduler, AtOnceRunsOnTheNextPassNotInsideTheCall) {
  Frames f;
  int runs = 0;
  f.timers.after(realSeconds(0), [&] { ++runs; }, f.owner);
  f.timers.every(realSeconds(1), [&] { ++runs; }, f.owner, FirstFire::AtOnce);
  EXPECT_EQ(runs, 0);
  f.timers.runTimers();  // even with no time passed
  EXPECT_EQ(runs, 2);
}

TEST(Scheduler, AtOnceStartedInsideATimerCallbackRunsInTheNextFramesPass) {
  Frames f;
  f.timers.after(realSeconds(0), [&] {
    f.log.push_back("outer");
    // Timers created during a pass wait for the next one. Otherwise a callback that keeps rearming
    // itself with no delay would never let the pass end.
    f.timers.after(realSeconds(0), f.note("inner"), f.owner);
    f.timers.every(realSeconds(1), f.note("tick"), f.owner, FirstFire::AtOnce);
  }, f.owner);
  f.step();
  EXPECT_EQ(f.log, (std::vector<std::string>{"outer"}));
  f.step();
  EXPECT_EQ(f.log, (std::vector<std::string>{"outer", "inner", "tick"}));
}

TEST(Scheduler, ATimerCancelledByAnEarlierCallbackDoesNotRunInThatPass) {
  Frames f;
  Timer victim;
  // Captures the handle by reference, since it is only assigned on the next statement. Both timers
  // are due in the same pass, and the earlier one runs first.
  f.timers.after(realSeconds(0), [&] { victim.cancel(); }, f.owner);
  victim = f.timers.after(realSeconds(0), f.note("victim"), f.owner);
  f.step();
  f.step();
  EXPECT_TRUE(f.log.empty());
  EXPECT_FALSE(victim.active());
}

TEST(Scheduler, RepeatingTimerKeepsItsGridWithoutDrift) {
  Frames f;
  std::vector<double> at;
  // The next due time counts from the previous due time, not from the frame that noticed it.
  // Counting from the firing would give 0.3, 0.6 and 0.9, only three runs within the second.
  f.timers.every(realSeconds(0.25), [&] { at.push_back(f.clock.realTime()); }, f.owner);
  for (int i = 0; i < 10; ++i) f.step(0.1);
  // Due at 0.25, 0.5, 0.75, 1.0: seen in the first frame at or past each.
  ASSERT_EQ(at.size(), 4u);
  EXPECT_NEAR(at[0], 0.3, 1e-9);
  EXPECT_NEAR(at[1], 0.5, 1e-9);
  EXPECT_NEAR(at[2], 0.8, 1e-9);
  EXPECT_NEAR(at[3], 1.0, 1e-9);
}

TEST(Scheduler, SeveralPeriodsInOneFrameFireOnceAndTheScheduleHolds) {
  Frames f;
  std::vector<double> at;
  f.timers.every(realSeconds(1), [&] { at.push_back(f.clock.realTime()); }, f.owner);
  // The due times 1, 2 and 3 collapse into one call at 3.5, and the next stays at 4 instead of
  // moving to 4.5.
  f.step(3.5);  // a stall over three due times
  f.step(0.4);  // 3.9: nothing due
  f.step(0.1);  // 4.0: back on the original schedule
  EXPECT_EQ(at, (std::vector<double>{3.5, 4.0}));
}

TEST(Scheduler, ZeroIntervalFiresOncePerPass) {
  Frames f;
  int runs = 0;
  // With no interval the timer is due again immediately, so the limit of one run per pass is what
  // keeps the pass from looping.
  f.timers.every(realSeconds(0), [&] { ++runs; }, f.owner, FirstFire::AtOnce);
  for (int i = 0; i < 5; ++i) f.step();
  EXPECT_EQ(runs, 5);
}

struct ScaleCase {
  double scale;
  int gameFrame;  // frame at which a 1 s game-time delay fires (0: never within 3 s)
};

TEST(Scheduler, RealTimeTimersIgnoreTheTimeScaleAndGameTimeTimersFollowIt) {
  for (ScaleCase c : {ScaleCase{1, 60}, ScaleCase{0.5, 120}, ScaleCase{0, 0}}) {
    Frames f;
    f.clock.setTimeScale(c.scale);
    int realAt = 0, gameAt = 0;
    f.timers.after(realSeconds(1), [&] { realAt = int(f.clock.frameCount()); }, f.owner);
    f.timers.after(gameSeconds(1), [&] { gameAt = int(f.clock.frameCount()); }, f.owner);
    // 180 frames make 3 real seconds. At scale 0.5 each frame adds 1/120 s of game time, so the
    // game timer needs 120 frames; at scale 0 game time stands still and gameAt stays 0.
    for (int i = 0; i < 180; ++i) f.step();
    EXPECT_EQ(realAt, 60) << "scale " << c.scale;
    EXPECT_EQ(gameAt, c.gameFrame) << "scale " << c.scale;
  }
}

TEST(Scheduler, SecondsToNextTimerCountsRealTimeAtTheTimeScale) {
  Frames f;
  EXPECT_FALSE(f.timers.secondsToNextTimer());
  // Waits and end-of-frame steps fall due on no clock.
  f.timers.waitUntil([] { return false; }, [] {}, f.owner);
  f.timers.endOfFrame([] {}, f.owner);
  EXPECT_FALSE(f.timers.secondsToNextTimer());

  f.clock.setTimeScale(2);
  // After the 0.25 s step the real timer has 1.25 s left. Game time has moved 0.5 s, leaving 1.5
  // s, which pass in 0.75 s at double speed, so the game timer comes first.
  Timer real = f.timers.after(realSeconds(1.5), [] {}, f.owner);
  f.timers.after(gameSeconds(2), [] {}, f.owner);
  f.step(0.25);
  ASSERT_TRUE(f.timers.secondsToNextTimer());
  EXPECT_NEAR(*f.timers.secondsToNextTimer(), 0.75, 1e-6);  // the game timer: 1.5 game s left at 2x
  f.clock.setTimeScale(0);  // paused: only the real one can fall due
  EXPECT_NEAR(*f.timers.secondsToNextTimer(), 1.25, 1e-6);
  // Only the game timer is left, and at scale 0 it can't fall due, so there is no answer rather
  // than a huge number.
  real.cancel();
  EXPECT_FALSE(f.timers.secondsToNextTimer());

  f.timers.every(realSeconds(0.1), [] {}, f.owner);
  // Moves the clock without running a pass, so the due time lies behind it; the result is held at
  // 0 instead of going negative.
  f.clock.advance(0.5);  // a stall: overdue until the next pass
  EXPECT_EQ(*f.timers.secondsToNextTimer(), 0);
}

TEST(Scheduler, ADeadOwnerDropsItsTimersUnrun) {
  Frames f;
  Node* child = f.owner->createChild("child");
  struct Probe : Component {};
  auto* probe = f.owner->addComponent<Probe>();
  f.timers.after(realSeconds(0.1), f.note("node"), child);
  f.timers.every(realSeconds(0.1), f.note("component"), probe);
  f.timers.waitUntil([] { return true; }, f.note("wait"), child);
  f.timers.endOfFrame(f.note("eof"), probe);
  // The world isn't flushed in this test, so owners must count as dead from the moment they are
  // destroyed. The pending count shows that their entries are removed, not merely skipped.
  f.world.destroy(child);
  probe->destroy();
  for (int i = 0; i < 20; ++i) f.step();
  EXPECT_TRUE(f.log.empty());
  EXPECT_EQ(f.timers.pendingCount(), 0u);
}

TEST(Scheduler, ANullOwnerCountsAsDeadAndNoneNeverDies) {
  Frames f;
  // The cast gives the null pointer a type, as a failed node lookup would have. Its timer is
  // dropped, whereas Owner::none() asks on purpose for a timer tied to no lifetime.
  f.timers.after(realSeconds(0), f.note("null"), static_cast<Node*>(nullptr));
  f.timers.after(realSeconds(0), f.note("none"), Owner::none());
  f.step();
  EXPECT_EQ(f.log, (std::vector<std::string>{"none"}));
}

TEST(Scheduler, TimersKeepRunningWhileTheOwnerIsInactive) {
  Frames f;
  f.timers.after(realSeconds(0.5), f.note("fired"), f.owner);
  // Inactive isn't dead: the 0.5 s timer still fires within the 30 frames.
  f.owner->setActive(false);
  for (int i = 0; i < 30; ++i) f.step();
  EXPECT_EQ(f.log, (std::vector<std::string>{"fired"}));
}

TEST(Scheduler, CancelOwnerStopsEveryTimerOfThatOwnerOnly) {
  Frames f;
  Node* plot = f.owner->createChild("plot");
  Node* other = f.owner->createChild("other");
  f.timers.after(realSeconds(0.3), f.note("plot 0.3"), plot);
  f.timers.every(realSeconds(0.1), f.note("plot tick"), plot);
  f.timers.endOfFrame(f.note("plot eof"), plot);
  f.timers.after(realSeconds(0.3), f.note("other"), other);
  f.timers.cancelOwner(plot);
  for (int i = 0; i < 30; ++i) f.step();
  EXPECT_EQ(f.log, (std::vector<std::string>{"other"}));
}

TEST(Scheduler, ControllerOwnersAreMatchedByKey) {
  Frames f;
  struct Controller {
    Lifetime life;
  };
  auto c = std::make_unique<Controller>();
  // An owner needn't be a node: the watch tells when the object dies and its address serves as the
  // key. Resetting the pointer ends the Lifetime, so "b" is dropped although 70 frames run past
  // its 1 s deadline.
  Owner owner(c->life.watch(), c.get());
  f.timers.after(realSeconds(0), f.note("a"), owner);
  f.timers.after(realSeconds(1), f.note("b"), owner);
  f.step();
  c.reset();
  for (int i = 0; i < 70; ++i) f.step();
  EXPECT_EQ(f.log, (std::vector<std::string>{"a"}));
}

TEST(Scheduler, AStaleHandleCancelsNothingEvenAfterItsSlotIsReused) {
  Frames f;
  Timer old = f.timers.after(realSeconds(0), f.note("old"), f.owner);
  f.step();
  EXPECT_FALSE(old.active());
  Timer fresh = f.timers.after(realSeconds(0), f.note("fresh"), f.owner);
  // Both ways to cancel are tried with the spent handle; neither may touch the newer timer,
  // whichever slot that one occupies.
  old.cancel();
  f.timers.cancel(old);
  EXPECT_TRUE(fresh.active());
  f.step();
  EXPECT_EQ(f.log, (std::vector<std::string>{"old", "fresh"}));
}

TEST(Scheduler, ARepeatingTimerMayCancelItselfFromItsCallback) {
  Frames f;
  int runs = 0;
  Timer t;
  t = f.timers.every(realSeconds(0.1), [&] {
    // Cancels the timer while its own callback is still running, so the scheduler must not rearm
    // it afterwards. The 60 frames would otherwise allow about ten runs.
    if (++runs == 3) t.cancel();
  }, f.owner);
  for (int i = 0; i < 60; ++i) f.step();
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(t.active());
}

TEST(Scheduler, WaitUntilRunsOnceInTheFirstPassWhereItHolds) {
  Frames f;
  int frame = 0, checks = 0, runs = 0;
  // The comma expression counts the check and then returns the comparison. Checks in frames 1, 2
  // and 3 make three; after it holds once, the condition isn't asked again.
  f.timers.waitUntil([&] { return ++checks, frame >= 3; }, [&] { ++runs; }, f.owner);
  EXPECT_EQ(checks, 0);  // not checked inside the call
  for (frame = 1; frame <= 6; ++frame) {
    f.step();
    EXPECT_EQ(runs, frame >= 3 ? 1 : 0) << "frame " << frame;
  }
  EXPECT_EQ(checks, 3);
}

TEST(Scheduler, EndOfFrameRunsInItsOwnPassAfterTheTimers) {
  Frames f;
  f.timers.endOfFrame(f.note("eof before the frame"), f.owner);
  f.timers.after(realSeconds(0), [&] {
    f.log.push_back("timer");
    f.timers.endOfFrame([&] {
      f.log.push_back("eof from timer");
      f.timers.endOfFrame(f.note("eof from eof"), f.owner);
    }, f.owner);
  }, f.owner);
  // Runs the passes separately to look between them. The step queued by the timer still joins this
  // frame's end, while one queued during the end-of-frame pass waits for the next frame.
  f.clock.advance(1.0 / 60);
  f.timers.runTimers();
  EXPECT_EQ(f.log, (std::vector<std::string>{"timer"}));
  f.timers.runEndOfFrame();
  EXPECT_EQ(f.log, (std::vector<std::string>{"timer", "eof before the frame", "eof from timer"}));
  f.step();
  EXPECT_EQ(f.log.back(), "eof from eof");
  EXPECT_EQ(f.timers.pendingCount(), 0u);
}

TEST(Scheduler, PassesCalledFromInsideAPassAreRefused) {
  Frames f;
  LogCapture logs;
  int runs = 0;
  f.timers.every(realSeconds(0), [&] {
    ++runs;
    // A nested pass would find this zero-interval timer due and call it again from inside itself.
    // The count staying at 1 shows that it didn't.
    f.timers.runTimers();
    f.timers.clear();
  }, f.owner, FirstFire::AtOnce);
  f.step();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(logs.contains("inside a timer pass"));
}

TEST(Scheduler, HandlesOutliveTheScheduler) {
  Timer t;
  {
    Frames f;
    // Owner::none() rules out a dead owner as the reason, so the handle must notice by itself that
    // the scheduler is gone, and cancelling it must then do nothing.
    t = f.timers.after(realSeconds(1), [] {}, Owner::none());
  }
  EXPECT_FALSE(t.active());
  t.cancel();
}

}  // namespace
}  // namespace eng
