#include "engine/time/scheduler.h"

#include <algorithm>

namespace eng {

Scheduler::~Scheduler() {
  for (Entry* e : entries_) delete e;
}

TimerHandle Scheduler::add(Entry e) {
  auto* entry = new Entry(std::move(e));
  // Added during a pass: skipped by that pass. Added outside: due in the next pass.
  entry->pass = inPass_ ? pass_ : 0;
  auto h = slots_.insert(entry);
  entry->handle = {h.index, h.generation};
  entries_.push_back(entry);
  return entry->handle;
}

TimerHandle Scheduler::after(TimeKind kind, double delay, std::function<void()> fn, LifeWatch owner) {
  Entry e;
  e.kind = Kind::After;
  e.clock = kind;
  e.due = clock_.micros(kind) + toMicros(std::max(0.0, delay));
  e.fn = std::move(fn);
  e.owner = std::move(owner);
  return add(std::move(e));
}

TimerHandle Scheduler::every(TimeKind kind, double interval, std::function<void()> fn, LifeWatch owner,
                             double firstDelay) {
  Entry e;
  e.kind = Kind::Every;
  e.clock = kind;
  e.interval = std::max<int64_t>(1, toMicros(interval));
  e.due = clock_.micros(kind) + (firstDelay < 0 ? 0 : toMicros(firstDelay));
  e.fn = std::move(fn);
  e.owner = std::move(owner);
  return add(std::move(e));
}

TimerHandle Scheduler::waitUntil(std::function<bool()> ready, std::function<void()> fn, LifeWatch owner) {
  Entry e;
  e.kind = Kind::Until;
  e.ready = std::move(ready);
  e.fn = std::move(fn);
  e.owner = std::move(owner);
  return add(std::move(e));
}

TimerHandle Scheduler::endOfFrame(std::function<void()> fn, LifeWatch owner) {
  Entry e;
  e.kind = Kind::EndOfFrame;
  e.fn = std::move(fn);
  e.owner = std::move(owner);
  TimerHandle h = add(std::move(e));
  Entry* entry = slots_.get({h.index, h.generation});
  entry->pass = inEof_ ? eofPass_ : 0;
  return h;
}

void Scheduler::cancel(TimerHandle h) {
  Entry* e = slots_.get({h.index, h.generation});
  if (!e) return;
  e->dead = true;
  slots_.erase({h.index, h.generation});
}

void Scheduler::cancelOwner(const LifeWatch& owner) {
  for (Entry* e : entries_)
    if (!e->dead && e->owner.sameOwner(owner)) cancel(e->handle);
}

void Scheduler::sweep() {
  auto it = std::remove_if(entries_.begin(), entries_.end(), [](Entry* e) {
    if (!e->dead) return false;
    delete e;
    return true;
  });
  entries_.erase(it, entries_.end());
}

void Scheduler::runPass() {
  inPass_ = true;
  size_t count = entries_.size();  // timers added by callbacks wait for the next pass
  for (size_t i = 0; i < count; ++i) {
    Entry* e = entries_[i];
    if (e->dead || e->kind == Kind::EndOfFrame || e->pass == pass_) continue;
    if (!e->owner.alive()) {
      cancel(e->handle);
      continue;
    }
    if (e->kind == Kind::Until) {
      if (!e->ready || !e->ready()) continue;
      if (e->dead) continue;
      cancel(e->handle);
      if (e->fn) e->fn();
      continue;
    }
    int64_t now = clock_.micros(e->clock);
    if (now < e->due) continue;
    if (e->kind == Kind::After) {
      auto fn = std::move(e->fn);
      cancel(e->handle);
      if (fn) fn();
    } else {
      // Keep the schedule; after a stall, skip the missed periods rather than burst.
      e->due += e->interval;
      if (e->due <= now) e->due += ((now - e->due) / e->interval + 1) * e->interval;
      auto fn = e->fn;  // the callback may cancel its own timer
      if (fn) fn();
    }
  }
  ++pass_;
  inPass_ = false;
  sweep();
}

void Scheduler::runEndOfFrame() {
  inEof_ = true;
  size_t count = entries_.size();
  for (size_t i = 0; i < count; ++i) {
    Entry* e = entries_[i];
    if (e->dead || e->kind != Kind::EndOfFrame || e->pass == eofPass_) continue;
    auto fn = std::move(e->fn);
    bool alive = e->owner.alive();
    cancel(e->handle);
    if (alive && fn) fn();
  }
  ++eofPass_;
  inEof_ = false;
  sweep();
}

}  // namespace eng
