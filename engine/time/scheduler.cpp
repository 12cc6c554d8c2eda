/*
 * Keeps timers, waits and end-of-frame steps as entries in a slot array and runs the due ones in
 * two passes, runTimers() and runEndOfFrame(). The calls that start one fill an Entry and pass it
 * to add(), which returns a handle made of slot index and generation. An entry ends in two stages:
 * finish() marks it dead at once, and sweep(), after the pass, empties it and frees the slot.
 * Until then the slot is not reused, so the reference a pass holds stays good whatever the
 * callback does.
 */
#include "engine/time/scheduler.h"

#include <algorithm>

#include "engine/base/log.h"

namespace eng {

// The watch is checked before the pointer is followed, as a handle may outlive its scheduler.
void Timer::cancel() {
  if (scheduler_ && schedulerWatch_.alive()) scheduler_->cancel(*this);
}

bool Timer::active() const { return scheduler_ && schedulerWatch_.alive() && scheduler_->active(*this); }

namespace {
// Clears a pass flag even if a callback throws.
struct PassFlag {
  bool& flag;
  explicit PassFlag(bool& f) : flag(f) { flag = true; }
  ~PassFlag() { flag = false; }
};
}  // namespace

Scheduler::Scheduler(const Clock& clock) : clock_(clock) {}

Scheduler::~Scheduler() = default;

Timer Scheduler::add(Entry e) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = uint32_t(slots_.size());
    slots_.emplace_back();
  }
  Entry& slot = slots_[index];
  // The slot's generation is carried over because the new entry's own 0 would let old handles
  // match again.
  e.generation = slot.generation;
  e.live = true;
  e.born = e.type == Type::EndOfFrame ? eofPass_ : timerPass_;
  slot = std::move(e);
  (slot.type == Type::EndOfFrame ? endOfFrame_ : timers_).push_back(index);
  ++live_;
  Timer t;
  t.scheduler_ = this;
  t.schedulerWatch_ = lifetime_.watch();
  t.id_ = {index, slot.generation};
  return t;
}

Timer Scheduler::after(TimeSpan delay, Callback fn, Owner owner) {
  Entry e;
  e.fn = std::move(fn);
  e.owner = owner.watch();
  e.key = owner.key();
  e.kind = delay.kind;
  e.due = clock_.nowTicks(delay.kind) + toTicks(delay.seconds);
  return add(std::move(e));
}

Timer Scheduler::every(TimeSpan interval, Callback fn, Owner owner, FirstFire first) {
  Entry e;
  e.fn = std::move(fn);
  e.owner = owner.watch();
  e.key = owner.key();
  e.kind = interval.kind;
  e.repeat = true;
  e.interval = toTicks(interval.seconds);
  // An interval of 2 s started at 10 s is first due at 12 s; with AtOnce it is due at 10 s, then
  // at 12 s.
  e.due = clock_.nowTicks(interval.kind) + (first == FirstFire::AtOnce ? 0 : e.interval);
  return add(std::move(e));
}

Timer Scheduler::waitUntil(Predicate until, Callback fn, Owner owner) {
  Entry e;
  e.type = Type::Wait;
  e.until = std::move(until);
  e.fn = std::move(fn);
  e.owner = owner.watch();
  e.key = owner.key();
  return add(std::move(e));
}

Timer Scheduler::endOfFrame(Callback fn, Owner owner) {
  Entry e;
  e.type = Type::EndOfFrame;
  e.fn = std::move(fn);
  e.owner = owner.watch();
  e.key = owner.key();
  return add(std::move(e));
}

bool Scheduler::active(const Timer& timer) const {
  if (timer.scheduler_ != this || timer.id_.index >= slots_.size()) return false;
  const Entry& e = slots_[timer.id_.index];
  return e.live && e.generation == timer.id_.generation;
}

void Scheduler::finish(Entry& e) {
  if (!e.live) return;
  e.live = false;
  --live_;
  // A running callback may be this entry's own: free captures only once no pass is running.
  if (!inTimers_ && !inEof_) {
    e.fn = nullptr;
    e.until = nullptr;
  }
}

void Scheduler::cancel(const Timer& timer) {
  if (active(timer)) finish(slots_[timer.id_.index]);
}

// Entries started with Owner::none() have a null key, so passing null here cancels all of those.
void Scheduler::cancelOwnerKey(const void* key) {
  for (Entry& e : slots_)
    if (e.live && e.key == key) finish(e);
}

bool Scheduler::busy(const char* what) const {
  if (!inTimers_ && !inEof_) return false;
  log::error(std::string("Scheduler::") + what + " called from inside a timer pass; ignored");
  return true;
}

void Scheduler::sweep(std::vector<uint32_t>& order) {
  auto dead = [this](uint32_t index) {
    Entry& e = slots_[index];
    if (e.live) return false;
    e.fn = nullptr;
    e.until = nullptr;
    e.owner = LifeWatch();
    // From here old handles no longer match the slot; until now the cleared live flag kept them
    // inactive.
    ++e.generation;
    free_.push_back(index);
    return true;
  };
  order.erase(std::remove_if(order.begin(), order.end(), dead), order.end());
}

void Scheduler::runTimers() {
  if (busy("runTimers")) return;
  {
    PassFlag flag(inTimers_);
    ++timerPass_;
    const size_t count = timers_.size();  // entries added during the pass wait for the next one
    for (size_t i = 0; i < count; ++i) {
      Entry& e = slots_[timers_[i]];
      if (!e.live || e.born == timerPass_) continue;
      if (!e.owner.alive()) {
        finish(e);
        continue;
      }
      if (e.type == Type::Wait) {
        // The predicate may itself cancel this wait or destroy its owner, so both are checked
        // again before the callback.
        if (!e.until() || !e.live) continue;
        if (!e.owner.alive()) {
          finish(e);
          continue;
        }
        // Finished before the call, so active() is already false inside the callback; finish()
        // leaves fn in place because the pass flag is set.
        finish(e);
        e.fn();
        continue;
      }
      const Ticks now = clock_.nowTicks(e.kind);
      if (now < e.due) continue;
      if (e.repeat) {
        if (e.interval <= 0) {
          e.due = now;
        } else {
          e.due += e.interval;
          // Moves due to the first point of the schedule after now. With interval 10, due 30 and
          // now 75, the line above gives 40, then (75 - 40) / 10 + 1 = 4 more periods give 80.
          if (e.due <= now) e.due += ((now - e.due) / e.interval + 1) * e.interval;
        }
      } else {
        finish(e);
      }
      e.fn();
    }
  }
  sweep(timers_);
}

void Scheduler::runEndOfFrame() {
  if (busy("runEndOfFrame")) return;
  {
    PassFlag flag(inEof_);
    ++eofPass_;
    const size_t count = endOfFrame_.size();
    for (size_t i = 0; i < count; ++i) {
      Entry& e = slots_[endOfFrame_[i]];
      if (!e.live || e.born == eofPass_) continue;
      bool ownerAlive = e.owner.alive();
      finish(e);
      if (ownerAlive) e.fn();
    }
  }
  sweep(endOfFrame_);
}

size_t Scheduler::pendingCount() const { return live_; }

std::optional<double> Scheduler::secondsToNextTimer() const {
  std::optional<double> soonest;
  for (uint32_t i : timers_) {
    const Entry& e = slots_[i];
    if (!e.live || e.type != Type::Timer) continue;
    double left = toSeconds(std::max<Ticks>(0, e.due - clock_.nowTicks(e.kind)));
    if (e.kind == TimeKind::Game) {
      if (clock_.timeScale() <= 0) continue;  // a paused game clock brings nothing due
      // With 0.5 s of game time left, this gives 0.25 real seconds at scale 2 and 1 s at scale
      // 0.5.
      left /= clock_.timeScale();
    }
    if (!soonest || left < *soonest) soonest = left;
  }
  return soonest;
}

void Scheduler::clear() {
  // Inside a pass the sweep would destroy the captures of the callback that is running.
  if (busy("clear")) return;
  for (Entry& e : slots_) finish(e);
  sweep(timers_);
  sweep(endOfFrame_);
}

}  // namespace eng
