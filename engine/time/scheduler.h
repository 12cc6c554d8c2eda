#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "engine/base/handle.h"
#include "engine/base/lifetime.h"
#include "engine/time/clock.h"
#include "engine/time/owner.h"

namespace eng {

class Scheduler;

// A pending timer, wait or end-of-frame step. Copies refer to the same one. Cancelling a
// stale handle (fired, cancelled, or from a destroyed scheduler) does nothing.
class Timer {
 public:
  Timer() = default;
  void cancel();
  bool active() const;

 private:
  friend class Scheduler;
  Scheduler* scheduler_ = nullptr;
  LifeWatch schedulerWatch_;
  Handle<Timer> id_;
};

enum class FirstFire { AtOnce, AfterInterval };

// Delayed and repeating callbacks on either clock, bound to an owner.
//
// Deadlines: a delay d started when its clock reads t fires in the first pass where the clock
// reads >= t + d. A delay of 0 ("at once") fires in the next pass, never inside the call that
// starts it. A repeating timer is due at t + k * interval (no drift); it fires at most once per
// pass, and after a stall it skips the missed periods and keeps its original schedule.
//
// Owners: a timer whose owner died is dropped unrun. Inactive owners do not pause timers.
//
// Mutation during a pass (callbacks and predicates may call anything here):
//  - a timer or wait added during runTimers() is first considered in the next runTimers(),
//    whatever its delay (so "at once" from a timer callback means next frame); added anywhere
//    else, it takes part in the coming runTimers(). An end-of-frame step runs in the coming
//    runEndOfFrame() (this frame's), unless it is added during runEndOfFrame(): then next frame's.
//  - cancelling takes effect at once: a timer cancelled by an earlier callback of the same pass
//    does not run in that pass. A repeating timer may cancel itself from its own callback.
//  - runTimers()/runEndOfFrame()/clear() called from inside a pass are refused (logged).
class Scheduler {
 public:
  using Callback = std::function<void()>;
  using Predicate = std::function<bool()>;

  explicit Scheduler(const Clock& clock);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  Timer after(TimeSpan delay, Callback fn, Owner owner);
  Timer nextPass(Callback fn, Owner owner) { return after(realSeconds(0), std::move(fn), std::move(owner)); }
  // An interval <= 0 fires once every pass.
  Timer every(TimeSpan interval, Callback fn, Owner owner, FirstFire first = FirstFire::AfterInterval);
  // The predicate is checked once per timer pass; the callback runs once, in the first pass
  // where it holds, and the wait ends.
  Timer waitUntil(Predicate until, Callback fn, Owner owner);
  // Runs once in the next runEndOfFrame() (after layout).
  Timer endOfFrame(Callback fn, Owner owner);

  void cancel(const Timer& timer);
  bool active(const Timer& timer) const;
  // Cancels everything bound to exactly this owner key (components on a node are separate
  // owners from the node).
  void cancelOwner(const Owner& owner) { cancelOwnerKey(owner.key()); }
  void cancelOwnerKey(const void* key);

  void runTimers();
  void runEndOfFrame();

  // Pending timers, waits and end-of-frame steps, cancelled ones excluded.
  size_t pendingCount() const;
  // Real seconds from the clock's reading to the earliest timer due (a game-clock one at the
  // current time scale; waits and end-of-frame steps aside), 0 when one is overdue; nullopt
  // when none can fall due. A host that sleeps between frames brings its frame forward to it.
  std::optional<double> secondsToNextTimer() const;
  void clear();

 private:
  enum class Type : uint8_t { Timer, Wait, EndOfFrame };
  struct Entry {
    Callback fn;
    Predicate until;
    LifeWatch owner;
    const void* key = nullptr;
    Ticks due = 0;
    Ticks interval = 0;
    uint64_t born = 0;  // pass counter when added: entries added during a pass skip it
    uint32_t generation = 0;
    TimeKind kind = TimeKind::Real;
    Type type = Type::Timer;
    bool repeat = false;
    bool live = false;
  };
  Timer add(Entry e);
  void finish(Entry& e);
  void sweep(std::vector<uint32_t>& order);
  bool busy(const char* what) const;

  const Clock& clock_;
  Lifetime lifetime_;
  std::deque<Entry> slots_;  // a deque keeps entries in place while callbacks add more
  std::vector<uint32_t> free_;
  std::vector<uint32_t> timers_;      // timers and waits, in creation order
  std::vector<uint32_t> endOfFrame_;  // in creation order
  uint64_t timerPass_ = 0, eofPass_ = 0;
  bool inTimers_ = false, inEof_ = false;
  size_t live_ = 0;
};

}  // namespace eng
