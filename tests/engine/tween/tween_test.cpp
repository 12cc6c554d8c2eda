/*
 * Drives tweens with a hand-advanced clock and checks what they write to scene nodes, which
 * callbacks run, and when. Each test builds a Frames, whose step moves the clock and then updates
 * the tweens, so a result belongs to a known time. Single property tweens come first, then
 * sequences, loops, clocks, control through handles, lifetime, and changes made from inside
 * callbacks. Steps such as 0.25 and 0.5 are exact in binary, so their sums land precisely on the
 * boundaries under test.
 */
#include "engine/tween/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/world.h"

namespace eng {
namespace {

// Members initialise in declaration order: tweens needs clock, and node comes from world, so each
// must stay below what it uses. Destruction runs in reverse, so the world goes before the tweens.
struct Frames {
  Clock clock;
  Tweens tweens{clock};
  World world;
  Node* node = world.createRoot("target");
  std::vector<std::string> log;

  void step(double dt) {
    // The clock moves first so that update sees the new time; the other way round, each step would
    // show the previous frame's values.
    clock.advance(dt);
    tweens.update();
  }
  void run(double seconds, double dt) {
    // Rounding matters because a quotient such as (59.0 / 60) / (1.0 / 60) can land just under 59,
    // and truncating it would drop a frame.
    for (int i = 0, n = int(std::lround(seconds / dt)); i < n; ++i) step(dt);
  }
  // The callback copies the text but keeps a pointer to this Frames, so it must not run after the
  // Frames is gone.
  std::function<void()> note(std::string what) {
    return [this, what] { log.push_back(what); };
  }
  float x() const { return node->localPosition().x; }
};

// One row of the property table: start is expected before the first update, half after 0.5 s and
// end after 1 s.
struct PropertyCase {
  const char* name;
  std::function<Tween(Frames&)> make;  // linear, 1 s
  std::function<float(Frames&)> read;
  float start, half, end;
};

TEST(Tween, EachNodePropertyMovesLinearlyToItsTarget) {
  // Lives outside the table because the generic value case captures it by reference; the loop
  // resets it before each case.
  float fill = 0.2f;
  // A root at local 0 reads 540 in world x, so moving to 740 passes 640 halfway. The per-axis case
  // packs two scales into x + 10 * z: 1 + 10 = 11, then 11.5, then 12, so a drift in z would show
  // tenfold. The relative rotation reads -45 as 315 and -90 as 270.
  const PropertyCase cases[] = {
      {"local x", [](Frames& f) { return f.tweens.moveX(f.node, 100, 1); }, [](Frames& f) { return f.x(); }, 0, 50, 100},
      {"local y", [](Frames& f) { return f.tweens.moveY(f.node, -40, 1); },
       [](Frames& f) { return f.node->localPosition().y; }, 0, -20, -40},
      {"local xy", [](Frames& f) { return f.tweens.moveLocal(f.node, {10, 20}, 1); },
       [](Frames& f) { return f.node->localPosition().y; }, 0, 10, 20},
      {"world xy", [](Frames& f) { return f.tweens.moveWorld(f.node, {740, 960}, 1); },
       [](Frames& f) { return f.node->worldPosition().x; }, 540, 640, 740},
      {"uniform scale", [](Frames& f) { return f.tweens.scale(f.node, 3, 1); },
       [](Frames& f) { return f.node->localScale().z; }, 1, 2, 3},
      {"per-axis scale keeps z", [](Frames& f) { return f.tweens.scaleXY(f.node, {2, 0}, 1); },
       [](Frames& f) { return f.node->localScale().x + 10 * f.node->localScale().z; }, 11, 11.5f, 12},
      {"absolute z rotation", [](Frames& f) { return f.tweens.rotateZ(f.node, 90, 1); },
       [](Frames& f) { return f.node->eulerAngles().z; }, 0, 45, 90},
      {"relative z rotation", [](Frames& f) { return f.tweens.rotateZBy(f.node, -90, 1); },
       [](Frames& f) { return f.node->eulerAngles().z; }, 0, 315, 270},
      {"group alpha", [](Frames& f) { return f.tweens.fade(f.node, 0, 1); },
       [](Frames& f) { return f.node->groupAlpha(); }, 1, 0.5f, 0},
      {"generic value",
       [&fill](Frames& f) {
         return f.tweens.value(f.node, [&fill] { return fill; }, [&fill](float v) { fill = v; }, 1, 1);
       },
       [&fill](Frames&) { return fill; }, 0.2f, 0.6f, 1},
  };
  for (const auto& c : cases) {
    Frames f;
    fill = 0.2f;
    Tween t = c.make(f).ease(Ease::Linear);
    // Creating a tween must not write to its target; values change in an update.
    EXPECT_NEAR(c.read(f), c.start, 1e-3) << c.name << " before the first update";
    f.step(0.5);
    EXPECT_NEAR(c.read(f), c.half, 1e-3) << c.name;
    f.step(0.5);
    EXPECT_NEAR(c.read(f), c.end, 1e-3) << c.name;
    // A tween that is not kept is dropped in the frame it ends, which makes its handle invalid.
    EXPECT_FALSE(t.valid()) << c.name;
  }
}

TEST(Tween, ATweenWithoutANamedEaseUsesOutQuad) {
  Frames f;
  f.tweens.moveX(f.node, 100, 1);
  f.step(0.5);
  // OutQuad at 0.5 is 1 - 0.5 * 0.5 = 0.75, hence 75 where a linear tween would give 50.
  EXPECT_NEAR(f.x(), 75, 1e-3);
}

TEST(Tween, RotationBeyondAFullTurnSpinsThroughTheWholeDifference) {
  Frames f;
  f.node->setEulerZ(30);
  std::vector<float> seen;
  // The target is -780, a difference of -810 degrees. A shortest-arc turn of -90 would also end at
  // 300, so the intermediate samples tell the two apart: its first would be 7.5, not 187.5.
  f.tweens.rotateZ(f.node, 30 - 720 - 90, 1).ease(Ease::Linear);
  for (int i = 0; i < 4; ++i) {
    f.step(0.25);
    seen.push_back(f.node->eulerAngles().z);
  }
  // 30 -> -780 in quarters of -202.5 degrees, read back in [0, 360).
  EXPECT_NEAR(seen[0], 187.5f, 1e-2);
  EXPECT_NEAR(seen[1], 345, 1e-2);
  EXPECT_NEAR(seen[2], 142.5f, 1e-2);
  EXPECT_NEAR(seen[3], 300, 1e-2);
}

TEST(Tween, CompletesInTheFrameItsTimeIsReachedAndCallsBackOnce) {
  Frames f;
  int done = 0;
  Tween t = f.tweens.moveX(f.node, 10, 1).onComplete([&] { ++done; });
  // Stops one frame short of the end. Sixty additions of 1.0 / 60 need not sum to exactly 1, yet
  // the sixtieth step has to complete the tween.
  f.run(59.0 / 60, 1.0 / 60);
  EXPECT_EQ(done, 0);
  EXPECT_LT(f.x(), 10);
  f.step(1.0 / 60);
  EXPECT_EQ(done, 1);
  EXPECT_FLOAT_EQ(f.x(), 10);
  // Another second of updates shows that the finished tween neither calls back again nor stays in
  // the manager.
  f.run(1, 1.0 / 60);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(f.tweens.count(), 0u);
}

TEST(Tween, FromSetsTheStartValue) {
  Frames f;
  // The node's scale is already 1, the target, so without from(0) nothing would move.
  f.tweens.scale(f.node, 1, 1).from(0).ease(Ease::Linear);
  f.step(0.25);
  EXPECT_NEAR(f.node->localScale().x, 0.25, 1e-5);
}

TEST(TweenSequence, AppendIntervalCallbackAndInsertRunAtExactTimes) {
  Frames f;
  std::vector<std::pair<std::string, double>> at;
  // Records the game time at which a callback runs, so the test can check times as well as order.
  auto mark = [&](std::string what) { return [&, what] { at.push_back({what, f.clock.gameTime()}); }; };
  Tween seq = f.tweens.sequence(f.node);
  seq.append(f.tweens.moveX(f.node, 100, 1).ease(Ease::Linear))
      .appendInterval(0.5)
      .appendCallback(mark("callback"))
      .insert(0, f.tweens.fade(f.node, 0, 0.5).ease(Ease::Linear))
      .insertCallback(0.25, mark("inserted callback"))
      .onComplete(mark("complete"));
  // The move takes 0 to 1 and the interval reaches 1.5. The inserted fade (0 to 0.5) and callback
  // (0.25) lie inside that span and add no length.
  EXPECT_DOUBLE_EQ(seq.duration(), 1.5);
  f.step(0.25);
  EXPECT_NEAR(f.node->groupAlpha(), 0.5, 1e-5);
  EXPECT_NEAR(f.x(), 25, 1e-3);
  f.step(0.25);
  EXPECT_NEAR(f.node->groupAlpha(), 0, 1e-5);
  f.run(0.5, 0.25);
  EXPECT_NEAR(f.x(), 100, 1e-3);
  f.step(0.25);
  // At 1.25 the move is over but the interval is not, so the appended callback must still be
  // waiting.
  EXPECT_TRUE(at.size() == 1);
  f.step(0.25);
  using P = std::pair<std::string, double>;
  // Both entries at 1.5 come from the same step; the sequence's own callback runs before its
  // completion.
  EXPECT_EQ(at, (std::vector<P>{{"inserted callback", 0.25}, {"callback", 1.5}, {"complete", 1.5}}));
  EXPECT_FALSE(seq.valid());
}

TEST(TweenSequence, JoinRunsInParallelWithTheLastAppendedItem) {
  Frames f;
  Tween seq = f.tweens.sequence(f.node);
  seq.appendInterval(1)
      .append(f.tweens.moveX(f.node, 100, 1).ease(Ease::Linear))
      .join(f.tweens.scale(f.node, 2, 0.5).ease(Ease::Linear));
  // The join starts at 1 with the move, not after it, and ends at 1.5, so the move alone sets the
  // length. At 1.25 the move is a quarter done (25) and the scale half done (1.5).
  EXPECT_DOUBLE_EQ(seq.duration(), 2);
  f.step(1.25);
  EXPECT_NEAR(f.x(), 25, 1e-3);
  EXPECT_NEAR(f.node->localScale().x, 1.5, 1e-5);
}

TEST(TweenSequence, EachStepStartsFromWhereThePreviousLeftIt) {
  // Like a guide hand: to the end, back to the start, to the end, looping from the beginning.
  Frames f;
  f.node->setLocalPositionX(0);
  Tween seq = f.tweens.sequence(f.node);
  // Each move must read its start when its turn comes. Had the second taken x at creation, it
  // would run from 0 to 0 and read 0 at 1.25 instead of 50.
  seq.append(f.tweens.moveX(f.node, 100, 1).ease(Ease::Linear))
      .append(f.tweens.moveX(f.node, 0, 0.5).ease(Ease::Linear))
      .append(f.tweens.moveX(f.node, 100, 1).ease(Ease::Linear))
      .loops(-1, LoopType::Restart);
  f.step(1.25);
  EXPECT_NEAR(f.x(), 50, 1e-3);
  f.step(0.75);  // 2.0: halfway through the third step
  EXPECT_NEAR(f.x(), 50, 1e-3);
  f.step(0.75);  // 2.75: 0.25 into the second loop
  EXPECT_NEAR(f.x(), 25, 1e-3);
  EXPECT_TRUE(seq.playing());
}

TEST(TweenSequence, SequencesNest) {
  Frames f;
  Tween inner = f.tweens.sequence(f.node);
  inner.appendInterval(0.5).appendCallback(f.note("inner"));
  Tween outer = f.tweens.sequence(f.node);
  // The outer sequence takes its length from the nested one: its start callback is at 0, inner
  // fills 0 to 0.5, and the last callback sits at 0.5.
  outer.appendCallback(f.note("outer start")).append(inner).appendCallback(f.note("outer end"));
  EXPECT_DOUBLE_EQ(outer.duration(), 0.5);
  inner.pause();  // controls on a nested tween are ignored
  f.step(0.25);
  EXPECT_EQ(f.log, (std::vector<std::string>{"outer start"}));
  f.step(0.25);
  // "inner" and "outer end" fall on the same time, so the order of appending decides between them.
  EXPECT_EQ(f.log, (std::vector<std::string>{"outer start", "inner", "outer end"}));
}

TEST(TweenSequence, AFrameCrossingSeveralItemsRunsThemInTimeOrder) {
  Frames f;
  Tween seq = f.tweens.sequence(f.node);
  seq.appendCallback(f.note("a")).appendInterval(0.1).appendCallback(f.note("b")).appendInterval(0.1).appendCallback(f.note("c"));
  // One step of 1 s passes the whole 0.2 s sequence; no callback may be lost or reordered by a
  // long frame.
  f.step(1);
  EXPECT_EQ(f.log, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(TweenLoops, InfiniteYoyoGoesBackAndForthAndNeverCompletes) {
  Frames f;
  bool done = false;
  Tween t = f.tweens.scale(f.node, 2, 1).ease(Ease::Linear).loops(-1, LoopType::Yoyo).onComplete([&] { done = true; });
  // Eight half-second steps make two round trips between 1 and 2, turning at 2 on the second step
  // and at 1 on the fourth.
  const float expected[] = {1.5f, 2, 1.5f, 1, 1.5f, 2, 1.5f, 1};
  for (float e : expected) {
    f.step(0.5);
    EXPECT_NEAR(f.node->localScale().x, e, 1e-5) << f.clock.gameTime();
  }
  f.run(100, 0.5);
  EXPECT_FALSE(done);
  EXPECT_TRUE(t.playing());
}

TEST(TweenLoops, ACountedRestartLoopEndsAtItsTargetOnce) {
  Frames f;
  int done = 0;
  f.tweens.moveX(f.node, 10, 1).ease(Ease::Linear).loops(2).onComplete([&] { ++done; });
  f.step(1.5);
  EXPECT_NEAR(f.x(), 5, 1e-4);
  f.step(0.5);
  // The last loop must rest on the target and not wrap to 0. A yoyo would also read 5 at 1.5 but
  // end at 0, so this value also shows that loops(2) alone restarts.
  EXPECT_NEAR(f.x(), 10, 1e-4);
  EXPECT_EQ(done, 1);
}

TEST(TweenLoops, ARelativeSpinnerTurnsEvenlyAcrossLoops) {
  Frames f;
  // The speed is 720 degrees per second: 0.125 s gives 90, 0.625 s gives 450, read as 90, and
  // 0.875 s gives 630, read as 270. Losing the remainder at a loop boundary would shift the later
  // readings.
  f.tweens.rotateZBy(f.node, 360, 0.5).ease(Ease::Linear).loops(-1);
  f.step(0.125);
  EXPECT_NEAR(f.node->eulerAngles().z, 90, 1e-2);
  f.step(0.5);
  EXPECT_NEAR(f.node->eulerAngles().z, 90, 1e-2);
  f.step(0.25);
  EXPECT_NEAR(f.node->eulerAngles().z, 270, 1e-2);
}

TEST(TweenLoops, AYoyoTickerCallsBackAtTheStartAndAtEachReturn) {
  Frames f;
  std::vector<double> at;
  Tween ticker = f.tweens.sequence(f.node);
  ticker.appendCallback([&] { at.push_back(f.clock.realTime()); }).appendInterval(60).loops(-1, LoopType::Yoyo).unscaled();
  f.clock.setTimeScale(0);
  f.run(300, 0.5);
  // The callback at the sequence's start runs in the first update, at 0.5, and then whenever the
  // yoyo returns there, every 2 * 60 s. At 300 the ticker is at its far end, so there is no fourth
  // call. Time scale 0 does not hold it back because it is unscaled.
  EXPECT_EQ(at, (std::vector<double>{0.5, 120, 240}));
}

TEST(TweenLoops, ARestartLoopedSequenceCallsBackOncePerLoop) {
  Frames f;
  std::vector<double> at;
  Tween refresh = f.tweens.sequence(f.node);
  refresh.appendInterval(3).appendCallback([&] { at.push_back(f.clock.realTime()); }).loops(-1).unscaled();
  // 9.5 s holds three full loops of 3 s; the fourth call would come at 12.
  f.run(9.5, 0.25);
  EXPECT_EQ(at, (std::vector<double>{3, 6, 9}));
}

TEST(TweenClock, UnscaledTweensIgnoreTheTimeScaleAndGameTweensFollowIt) {
  for (double scale : {0.0, 0.5}) {
    Frames f;
    Node* other = f.world.createRoot("other");
    f.clock.setTimeScale(scale);
    f.tweens.moveX(f.node, 100, 1).ease(Ease::Linear);
    f.tweens.moveX(other, 100, 1).ease(Ease::Linear).unscaled();
    f.run(0.5, 0.25);
    // Half a second of real time is 0 or 0.25 s of game time, so this node reads 0 or 25 while the
    // unscaled one reads 50 both times.
    EXPECT_NEAR(f.x(), 100 * 0.5 * scale, 1e-3) << scale;
    EXPECT_NEAR(other->localPosition().x, 50, 1e-3) << scale;
  }
}

TEST(TweenControl, KillWithoutCompletingLeavesTheValueAndRunsNoCallback) {
  Frames f;
  bool done = false;
  Tween t = f.tweens.moveX(f.node, 100, 1).ease(Ease::Linear).onComplete([&] { done = true; });
  f.step(0.25);
  t.kill();
  f.step(1);
  EXPECT_NEAR(f.x(), 25, 1e-3);
  EXPECT_FALSE(done);
  EXPECT_FALSE(t.valid());
  t.kill(true);  // a stale handle does nothing
  EXPECT_FALSE(done);
}

TEST(TweenControl, KillWithCompleteJumpsToTheEndAndCallsBack) {
  Frames f;
  int done = 0;
  Tween seq = f.tweens.sequence(f.node);
  seq.append(f.tweens.moveX(f.node, 100, 1)).appendCallback(f.note("step")).onComplete([&] { ++done; });
  f.step(0.25);
  // Completing by kill happens inside the call, before another step: the move jumps to its end,
  // the callback still ahead runs, and then onComplete does.
  seq.kill(true);
  EXPECT_FLOAT_EQ(f.x(), 100);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(f.log, (std::vector<std::string>{"step"}));
  f.step(1);
  EXPECT_EQ(done, 1);
}

TEST(TweenControl, KillWithCompleteOnAnInfiniteTweenEndsItsCurrentLoop) {
  Frames f;
  Tween t = f.tweens.moveX(f.node, 100, 1).ease(Ease::Linear).loops(-1);
  f.step(2.25);
  // At 2.25 the tween is a quarter into its third loop. An endless tween has no last loop to jump
  // to, so the end of the current one is used.
  t.kill(true);
  EXPECT_FLOAT_EQ(f.x(), 100);
}

TEST(TweenControl, PausePlayAndRestart) {
  Frames f;
  Tween t = f.tweens.moveX(f.node, 100, 1).ease(Ease::Linear);
  f.step(0.25);
  t.pause();
  f.step(0.5);
  EXPECT_NEAR(f.x(), 25, 1e-3);
  EXPECT_TRUE(t.paused());
  t.play();
  f.step(0.25);
  EXPECT_NEAR(f.x(), 50, 1e-3);
  t.restart();
  EXPECT_NEAR(f.x(), 50, 1e-3);  // takes effect in the next pass
  f.step(0.25);
  // The start stays 0 across the restart. Reading it again from x = 50 would give 62.5 here.
  EXPECT_NEAR(f.x(), 25, 1e-3);  // from the start value read the first time
}

TEST(TweenControl, AKeptTweenCanBeReplayedAfterItsEnd) {
  Frames f;
  int done = 0;
  Tween t = f.tweens.moveY(f.node, 30, 1).ease(Ease::Linear).keepAfterFinish().onComplete([&] { ++done; });
  f.step(1);
  EXPECT_TRUE(t.finished());
  EXPECT_EQ(done, 1);
  f.step(1);
  EXPECT_EQ(done, 1);
  // Playing a finished tween starts it over, so half a second later y is 15 again and the second
  // end calls back once more.
  t.play();
  f.step(0.5);
  EXPECT_NEAR(f.node->localPosition().y, 15, 1e-3);
  f.step(0.5);
  EXPECT_EQ(done, 2);
  // A kept tween outlives its end, so its handle turns invalid through an explicit kill.
  t.kill();
  EXPECT_FALSE(t.valid());
}

TEST(TweenLifetime, ADestroyedTargetEndsTheWholeTweenQuietly) {
  Frames f;
  Node* chip = f.node->createChild("chip");
  bool done = false;
  Tween seq = f.tweens.sequence(f.node);
  // The sequence's owner stays alive; only the target of a move inside it is destroyed, and that
  // has to end the whole sequence, later callback included.
  seq.append(f.tweens.moveX(chip, 100, 1)).appendCallback(f.note("after")).onComplete([&] { done = true; });
  Tween single = f.tweens.scale(chip, 2, 1).onComplete([&] { done = true; });
  f.step(0.5);
  f.world.destroy(chip);
  // The steps on either side of flushDestroyed update the tweens both while the node is merely
  // destroyed and after the flush. Together they reach 1.7 s, past both ends.
  f.step(0.6);
  f.world.flushDestroyed();
  f.step(0.6);
  EXPECT_FALSE(done);
  EXPECT_TRUE(f.log.empty());
  EXPECT_FALSE(seq.valid());
  EXPECT_FALSE(single.valid());
  EXPECT_EQ(f.tweens.count(), 0u);
}

TEST(TweenLifetime, ADeadOwnerDropsValueTweensAndSequences) {
  Frames f;
  Node* panel = f.world.createRoot("panel");
  float v = 0;
  bool called = false;
  // This tween writes to a plain float, so its owner is the one node whose death can stop it.
  f.tweens.value(panel, [&] { return v; }, [&](float x) { v = x; }, 1, 1);
  Tween seq = f.tweens.sequence(panel);
  seq.appendInterval(0.5).appendCallback([&] { called = true; });
  f.step(0.25);
  float seen = v;
  f.world.destroy(panel);
  f.step(1);
  // Exact equality, because not a single write may follow the owner's destruction.
  EXPECT_EQ(v, seen);
  EXPECT_FALSE(called);
}

TEST(TweenLifetime, DeactivationDoesNotPause) {
  Frames f;
  f.node->setActive(false);
  f.tweens.moveX(f.node, 100, 1).ease(Ease::Linear);
  f.step(0.5);
  EXPECT_NEAR(f.x(), 50, 1e-3);
}

TEST(TweenLifetime, BindToAddsASecondOwner) {
  Frames f;
  Node* controller = f.world.createRoot("controller");
  bool done = false;
  f.tweens.moveX(f.node, 100, 1).bindTo(controller).onComplete([&] { done = true; });
  f.step(0.5);
  f.world.destroy(controller);
  f.step(1);
  EXPECT_FALSE(done);
  // The moved node itself survives; losing the second owner is enough to stop it at about 75.
  EXPECT_LT(f.x(), 100);
}

TEST(TweenMutation, CallbacksMayKillAndCreateTweensDuringTheUpdate) {
  Frames f;
  Node* b = f.world.createRoot("b");
  Node* c = f.world.createRoot("c");
  // Declared empty up front because the callback captures it by reference and runs after it is
  // assigned.
  Tween tb;
  Tween first = f.tweens.sequence(f.node);
  first.appendInterval(0.5).appendCallback([&] {
    tb.kill();
    f.tweens.moveX(c, 100, 1).ease(Ease::Linear);
  });
  // Created after the sequence on purpose: the callback then runs before this tween's turn in the
  // pass at 0.5. Without the kill, b would move on from 25 to 50 there.
  tb = f.tweens.moveX(b, 100, 1).ease(Ease::Linear);
  f.step(0.25);
  float bBefore = b->localPosition().x;
  f.step(0.25);  // the callback kills b's tween before it is advanced in this pass
  EXPECT_EQ(b->localPosition().x, bBefore);
  EXPECT_EQ(c->localPosition().x, 0);  // created during the pass: starts in the next one
  f.step(0.25);
  EXPECT_NEAR(c->localPosition().x, 25, 1e-3);
}

TEST(TweenMutation, ASequenceKilledByItsOwnCallbackStopsAtOnce) {
  Frames f;
  Tween seq = f.tweens.sequence(f.node);
  // The move has zero duration, so all items are due in the same step. If the kill did not stop
  // the sequence at once, x would jump to 100 and "after" would be logged.
  seq.appendCallback([&] { seq.kill(); }).append(f.tweens.moveX(f.node, 100, 0)).appendCallback(f.note("after"));
  f.step(1);
  EXPECT_EQ(f.x(), 0);
  EXPECT_TRUE(f.log.empty());
  EXPECT_FALSE(seq.valid());
}

TEST(TweenMutation, OnCompleteMayRestartItsOwnKeptTween) {
  Frames f;
  int runs = 0;
  Tween t = f.tweens.moveX(f.node, 10, 0.5).keepAfterFinish();
  t.onComplete([&] {
    // Restarting from the callback works because the tween is kept. Three runs of 0.5 s fit well
    // inside the 3 s, and the counter leaves the third one finished.
    if (++runs < 3) t.restart();
  });
  f.run(3, 0.25);
  EXPECT_EQ(runs, 3);
  EXPECT_TRUE(t.finished());
}

TEST(TweenControl, KillOwnerKillsEveryTweenOnThatNode) {
  Frames f;
  Node* other = f.world.createRoot("other");
  Tween a = f.tweens.moveX(f.node, 10, 1);
  Tween b = f.tweens.fade(f.node, 0, 1);
  Tween c = f.tweens.moveX(other, 10, 1);
  f.tweens.killOwner(f.node);
  EXPECT_FALSE(a.valid());
  EXPECT_FALSE(b.valid());
  EXPECT_TRUE(c.valid());
}

TEST(TweenControl, HandlesOutliveTheManager) {
  Tween t;
  {
    Frames f;
    // The handle leaves the block while the clock, tweens and world are destroyed; it must then
    // report itself invalid, and calls on it must do nothing.
    t = f.tweens.moveX(f.node, 10, 1);
  }
  EXPECT_FALSE(t.valid());
  t.kill(true);
  t.restart();
}

}  // namespace
}  // namespace eng
