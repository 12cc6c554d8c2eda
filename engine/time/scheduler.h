#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/base/handle.h"
#include "engine/base/lifetime.h"
#include "engine/time/clock.h"

namespace eng {

struct TimerTag {};
using TimerHandle = Handle<TimerTag>;

// Delayed actions, repeating timers, wait conditions and end-of-frame callbacks.
//
// Deadlines: an action started at time t with delay d fires in the first pass where the
// chosen clock reads at least t + d. "At once" (delay 0) is never synchronous: it fires in the
// next pass, which is the next frame when the start happens inside a pass. A repeating timer
// fires at most once per pass and keeps its schedule (next deadline = previous + interval), so
// a stall does not burst-fire and there is no drift.
//
// During a pass: timers started by a callback are not run before the next pass; a timer
// cancelled by an earlier callback of the same pass does not run. A timer whose owner died is
// dropped without running. Owners that are merely inactive keep their timers running.
class Scheduler {
 public:
  explicit Scheduler(const Clock& clock) : clock_(clock) {}

  TimerHandle after(TimeKind kind, double delay, std::function<void()> fn, LifeWatch owner = {});
  // First call after `firstDelay` (0: the next pass), then every `interval`.
  TimerHandle every(TimeKind kind, double interval, std::function<void()> fn, LifeWatch owner = {},
                    double firstDelay = -1);
  // Checked once per pass; runs `fn` once in the first pass where `ready()` is true.
  TimerHandle waitUntil(std::function<bool()> ready, std::function<void()> fn, LifeWatch owner = {});
  // Runs once in the end-of-frame pass of the current frame (the next one when added during it).
  TimerHandle endOfFrame(std::function<void()> fn, LifeWatch owner = {});

  void cancel(TimerHandle h);  // stale or null handles are ignored
  // Every timer whose owner is this one (a plot stopping all of its pending work).
  void cancelOwner(const LifeWatch& owner);
  bool active(TimerHandle h) const { return slots_.valid({h.index, h.generation}); }
  size_t size() const { return slots_.size(); }

  void runPass();        // after the per-frame updates
  void runEndOfFrame();  // after layout

 private:
  enum class Kind { After, Every, Until, EndOfFrame };
  struct Entry {
    Kind kind = Kind::After;
    TimeKind clock = TimeKind::Real;
    int64_t due = 0;       // microseconds on `clock`
    int64_t interval = 0;  // Every
    uint64_t pass = 0;     // the pass it was added in: not run before the next one
    std::function<void()> fn;
    std::function<bool()> ready;
    LifeWatch owner;
    TimerHandle handle;
    bool dead = false;
  };
  TimerHandle add(Entry e);
  void sweep();

  const Clock& clock_;
  std::vector<Entry*> entries_;  // owned; order of creation
  SlotMap<Entry> slots_;
  uint64_t pass_ = 1, eofPass_ = 1;
  bool inPass_ = false, inEof_ = false;

 public:
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;
};

}  // namespace eng
