/*
 * Animates node properties and plain values over time, alone or as items of nested sequences.
 * Handles reach a step through the manager by id, so they read as invalid once the step is removed
 * or the manager is gone. update() moves each playing top-level step from its previous to its new
 * time; advanceLoops() maps those times into a loop, and advanceOnce() renders a property or walks
 * a sequence's children, calling advanceLoops() again for each. Callbacks may kill, restart or add
 * tweens, so removal only marks a step and compact() frees it later.
 */
#include "engine/tween/tween.h"

#include <algorithm>
#include <limits>

#include "engine/base/log.h"
#include "engine/scene/node.h"

namespace eng {

namespace {
// Bit i of a mask selects component i of a Vec3. Single-number properties such as rotation and
// alpha live in x and use kX.
constexpr uint8_t kX = 1, kY = 2, kZ = 4, kXY = kX | kY, kXYZ = kX | kY | kZ;
// "Not entered yet": callbacks at the very start still fire.
constexpr Ticks kBefore = std::numeric_limits<Ticks>::min();
// Stands for the length of an endless tween; a quarter of the range leaves room to add a frame's
// delta without overflow.
constexpr Ticks kForever = std::numeric_limits<Ticks>::max() / 4;

float& axis(Vec3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
}  // namespace

namespace tween_internal {
enum class Prop : uint8_t { LocalPos, WorldPos, Scale, RotZ, RotZBy, Alpha, Value };
enum class StepKind : uint8_t { Property, Interval, Callback, Sequence };
enum class State : uint8_t { Playing, Paused, Finished, Dead };
}  // namespace tween_internal
using tween_internal::Prop;
using tween_internal::State;
using tween_internal::StepKind;

struct TweenStep {
  StepKind kind = StepKind::Property;
  Prop prop = Prop::Value;
  uint8_t axes = 0, fromAxes = 0;
  // Set once the start value has been read. It survives restart(), so a replay begins from the
  // same value and a relative rotation does not add its delta twice.
  bool captured = false;
  Node* node = nullptr;
  LifeWatch target;  // the node, a value tween's owner, a sequence's owner
  LifeWatch bound;   // bindTo
  const void* key = nullptr;
  const void* boundKey = nullptr;
  Vec3 from, to, explicitFrom;
  std::function<float()> get;
  std::function<void(float)> set;
  std::function<void()> callback;  // a callback item of a sequence
  std::function<void()> onComplete;
  std::vector<std::unique_ptr<TweenStep>> children;
  TweenStep* parent = nullptr;
  Ticks start = 0;      // position in the parent sequence
  Ticks duration = 0;   // one loop
  Ticks lastStart = 0;  // of the last item appended or inserted (join)
  int loops = 1;
  LoopType loopType = LoopType::Restart;
  Ease ease = Ease::OutQuad;
  Handle<TweenStep> id;

  // Top level only.
  TimeKind clock = TimeKind::Game;
  State state = State::Playing;
  Ticks elapsed = 0;
  uint64_t born = 0;
  // While false, the next advance starts from kBefore, so items at position 0 count as crossed.
  bool entered = false;
  bool keep = false;
  // Requests made by the step's own callbacks while it is current_; they are acted on after the
  // advance returns.
  bool killRequested = false, completeRequested = false, restartRequested = false;

  bool alive() const { return target.alive() && bound.alive(); }
  // loops() can still make an attached child endless, so a negative count reads as 1 there and the
  // sequence keeps a finite length.
  int loopCount() const { return parent && loops < 0 ? 1 : loops; }
  // Length over all loops: 3 loops of 2 s give 6 s.
  Ticks full() const {
    int l = loopCount();
    if (l < 0) return kForever;
    return duration * std::max(l, 1);
  }
};

// ---------------------------------------------------------------- Tween handle

TweenStep* Tween::step() const {
  // A handle may outlive its manager, so the watch is tested before the pointer is followed.
  if (!manager_ || !managerWatch_.alive()) return nullptr;
  return manager_->resolve(id_);
}

// Guards the settings and controls that only a top-level step has. An item inside a sequence has
// no clock or play state of its own, so the call is dropped with a warning.
TweenStep* Tween::topLevel(const char* what) const {
  TweenStep* s = step();
  if (s && s->parent) {
    log::warning(std::string("Tween::") + what + " on a tween inside a sequence is ignored");
    return nullptr;
  }
  return s;
}

bool Tween::valid() const { return step() != nullptr; }
bool Tween::playing() const {
  TweenStep* s = step();
  return s && !s->parent && s->state == State::Playing;
}
bool Tween::paused() const {
  TweenStep* s = step();
  return s && !s->parent && s->state == State::Paused;
}
bool Tween::finished() const {
  TweenStep* s = step();
  return s && !s->parent && s->state == State::Finished;
}
// Counts across loops, while duration() is one loop: 2.5 s into a tween of three 1 s loops these
// read 2.5 and 1. An item inside a sequence reads 0, since only top-level steps keep a playhead.
double Tween::elapsed() const {
  TweenStep* s = step();
  return s ? toSeconds(s->elapsed) : 0;
}
double Tween::duration() const {
  TweenStep* s = step();
  return s ? toSeconds(s->duration) : 0;
}

Tween& Tween::ease(Ease e) {
  if (TweenStep* s = step()) s->ease = e;
  return *this;
}
// A negative count repeats forever; 0 is taken as 1.
Tween& Tween::loops(int count, LoopType type) {
  if (TweenStep* s = step()) {
    s->loops = count == 0 ? 1 : count;
    s->loopType = type;
  }
  return *this;
}
Tween& Tween::unscaled(bool real) { return timeKind(real ? TimeKind::Real : TimeKind::Game); }
Tween& Tween::timeKind(TimeKind kind) {
  if (TweenStep* s = topLevel("timeKind")) s->clock = kind;
  return *this;
}
Tween& Tween::from(float v) {
  if (TweenStep* s = step(); s && s->kind == StepKind::Property) {
    // Read only when render() captures the start value, so it has no effect after the first
    // render. Filling all three components lets fromAxes alone decide which ones count.
    s->explicitFrom = {v, v, v};
    s->fromAxes = s->axes;
  }
  return *this;
}
Tween& Tween::from(Vec2 v) {
  if (TweenStep* s = step(); s && s->kind == StepKind::Property) {
    s->explicitFrom = {v.x, v.y, v.x};
    // Restricted to x and y, so a three-axis scale still starts its z from the node's own value.
    s->fromAxes = uint8_t(s->axes & kXY);
  }
  return *this;
}
Tween& Tween::onComplete(std::function<void()> fn) {
  if (TweenStep* s = step()) s->onComplete = std::move(fn);
  return *this;
}
Tween& Tween::keepAfterFinish(bool keep) {
  if (TweenStep* s = topLevel("keepAfterFinish")) s->keep = keep;
  return *this;
}
// Adds a second lifetime beside the target's: the tween ends when either dies, and killOwner()
// matches either key.
Tween& Tween::bindTo(Owner owner) {
  if (TweenStep* s = step()) {
    s->bound = owner.watch();
    s->boundKey = owner.key();
  }
  return *this;
}

namespace {
// Items may only be added before the first advance, because a later one could land behind the
// playhead. An attached sequence is closed too: its parent's length was worked out when it was
// attached, so inner sequences are filled first.
bool openSequence(TweenStep* s, const char* what) {
  if (!s) return false;
  if (s->kind != StepKind::Sequence || s->parent || s->entered || s->state == State::Dead) {
    log::error(std::string("Tween::") + what + ": only a sequence that has not started takes items");
    return false;
  }
  return true;
}
}  // namespace

Tween& Tween::append(Tween t) {
  TweenStep* s = step();
  if (openSequence(s, "append")) insert(toSeconds(s->duration), t);
  return *this;
}
// Starts the item together with the last one added, or at 0 in an empty sequence.
Tween& Tween::join(Tween t) {
  TweenStep* s = step();
  if (openSequence(s, "join")) insert(toSeconds(s->lastStart), t);
  return *this;
}
Tween& Tween::insert(double atSeconds, Tween t) {
  TweenStep* s = step();
  if (!openSequence(s, "insert")) return *this;
  TweenStep* c = t.step();
  // An item must not have started, or its captured start value and playhead would not fit its new
  // place; ids also mean nothing in another manager.
  if (!c || c == s || c->parent || c->entered || t.manager_ != manager_) {
    log::error("Tween::insert: the item must be a fresh top-level tween of the same manager");
    return *this;
  }
  manager_->attachChild(s, c, toTicks(atSeconds));
  return *this;
}
Tween& Tween::appendInterval(double seconds) {
  TweenStep* s = step();
  if (!openSequence(s, "appendInterval")) return *this;
  auto c = std::make_unique<TweenStep>();
  c->kind = StepKind::Interval;
  c->duration = toTicks(seconds);
  c->parent = s;
  // The duration is never less than any child's start, so adding at the end keeps the order
  // without a sort.
  c->start = s->duration;
  s->lastStart = c->start;
  s->duration = c->start + c->duration;
  s->children.push_back(std::move(c));
  return *this;
}
Tween& Tween::appendCallback(std::function<void()> fn) {
  TweenStep* s = step();
  if (openSequence(s, "appendCallback")) insertCallback(toSeconds(s->duration), std::move(fn));
  return *this;
}
Tween& Tween::insertCallback(double atSeconds, std::function<void()> fn) {
  TweenStep* s = step();
  if (!openSequence(s, "insertCallback")) return *this;
  auto c = std::make_unique<TweenStep>();
  c->kind = StepKind::Callback;
  c->callback = std::move(fn);
  c->parent = s;
  c->start = toTicks(atSeconds);
  s->lastStart = c->start;
  // A callback placed past the end lengthens the sequence, or the playhead would never reach it.
  s->duration = std::max(s->duration, c->start);
  s->children.push_back(std::move(c));
  // Children stay ordered by position so that crossing them in one frame keeps time order.
  std::stable_sort(s->children.begin(), s->children.end(),
                   [](const auto& a, const auto& b) { return a->start < b->start; });
  return *this;
}

void Tween::kill(bool complete) {
  if (TweenStep* s = topLevel("kill")) manager_->kill(s, complete);
}
void Tween::pause() {
  if (TweenStep* s = topLevel("pause"); s && s->state == State::Playing) s->state = State::Paused;
}
void Tween::play() {
  TweenStep* s = topLevel("play");
  if (!s) return;
  if (s->state == State::Paused) s->state = State::Playing;
  else if (s->state == State::Finished) restart();
}
// Rewinds the playhead without touching the target, which changes at the next render. Children
// need no reset, as their times are derived from the sequence's.
void Tween::restart() {
  TweenStep* s = topLevel("restart");
  if (!s || s->state == State::Dead) return;
  s->state = State::Playing;
  s->killRequested = s->completeRequested = false;
  // Called from the tween's own callback: update() writes elapsed after the advance and would
  // overwrite a rewind made now, so the rewind is left to it.
  if (s == manager_->current_) {
    s->restartRequested = true;
    return;
  }
  s->elapsed = 0;
  s->entered = false;
  // Inside an update this makes the tween sit out the rest of the pass; outside one, the next
  // update() raises pass_ first and plays it.
  s->born = manager_->pass_;
}

// ---------------------------------------------------------------- Tweens

Tweens::Tweens(const Clock& clock) : clock_(clock) {}

Tweens::~Tweens() {
  // Captured objects destroyed below may hold handles: they must read dead by then.
  lifetime_.end();
  top_.clear();
}

Tween Tweens::handleOf(TweenStep* s) {
  Tween t;
  t.manager_ = this;
  t.managerWatch_ = lifetime_.watch();
  t.id_ = s->id;
  return t;
}

// A null or destroyed node gives an empty handle, on which chained calls do nothing.
Tween Tweens::makeProperty(Node* target, int prop, uint8_t axes, Vec3 to, double seconds) {
  if (!target || target->destroyed()) {
    log::warning("Tweens: a tween on a missing node is not started");
    return {};
  }
  auto s = std::make_unique<TweenStep>();
  s->prop = Prop(prop);
  s->axes = axes;
  s->node = target;
  s->target = target->watch();
  s->key = target;
  s->to = to;
  s->duration = toTicks(seconds);
  return adopt(std::move(s));
}

Tween Tweens::adopt(std::unique_ptr<TweenStep> s) {
  // A tween made by a callback waits for the next pass; one made between updates plays in the
  // coming one.
  s->born = pass_;
  TweenStep* raw = s.get();
  raw->id = ids_.insert(raw);
  top_.push_back(std::move(s));
  ++live_;
  return handleOf(raw);
}

Tween Tweens::moveX(Node* n, float x, double sec) { return makeProperty(n, int(Prop::LocalPos), kX, {x, 0, 0}, sec); }
Tween Tweens::moveY(Node* n, float y, double sec) { return makeProperty(n, int(Prop::LocalPos), kY, {0, y, 0}, sec); }
Tween Tweens::moveLocal(Node* n, Vec2 p, double sec) {
  return makeProperty(n, int(Prop::LocalPos), kXY, {p.x, p.y, 0}, sec);
}
Tween Tweens::moveWorld(Node* n, Vec2 p, double sec) {
  return makeProperty(n, int(Prop::WorldPos), kXY, {p.x, p.y, 0}, sec);
}
Tween Tweens::scale(Node* n, float s, double sec) { return makeProperty(n, int(Prop::Scale), kXYZ, {s, s, s}, sec); }
Tween Tweens::scaleXY(Node* n, Vec2 s, double sec) {
  return makeProperty(n, int(Prop::Scale), kXY, {s.x, s.y, 0}, sec);
}
Tween Tweens::rotateZ(Node* n, float deg, double sec) { return makeProperty(n, int(Prop::RotZ), kX, {deg, 0, 0}, sec); }
// The target holds only the delta until render() captures the start angle.
Tween Tweens::rotateZBy(Node* n, float deg, double sec) {
  return makeProperty(n, int(Prop::RotZBy), kX, {deg, 0, 0}, sec);
}
Tween Tweens::fade(Node* n, float a, double sec) { return makeProperty(n, int(Prop::Alpha), kX, {a, 0, 0}, sec); }

Tween Tweens::value(Owner owner, std::function<float()> get, std::function<void(float)> set, float to, double sec) {
  auto s = std::make_unique<TweenStep>();
  s->prop = Prop::Value;
  s->axes = kX;
  s->target = owner.watch();
  s->key = owner.key();
  s->get = std::move(get);
  s->set = std::move(set);
  s->to = {to, 0, 0};
  s->duration = toTicks(sec);
  return adopt(std::move(s));
}

Tween Tweens::sequence(Owner owner) {
  auto s = std::make_unique<TweenStep>();
  s->kind = StepKind::Sequence;
  s->ease = Ease::Linear;
  s->target = owner.watch();
  s->key = owner.key();
  return adopt(std::move(s));
}

// Moves ownership out of the top-level list and leaves a null slot, which loops over top_ have to
// skip. The id is kept, so existing handles now refer to the attached item.
std::unique_ptr<TweenStep> Tweens::detach(TweenStep* s) {
  for (auto it = top_.rbegin(); it != top_.rend(); ++it)
    if (it->get() == s) {
      auto owned = std::move(*it);  // the empty slot is compacted later: update() may be iterating
      dirty_ = true;
      --live_;
      return owned;
    }
  return nullptr;
}

void Tweens::attachChild(TweenStep* seq, TweenStep* child, Ticks at) {
  auto owned = detach(child);
  if (!owned) return;
  if (owned->loops < 0) {
    log::warning("Tweens: an infinite loop inside a sequence plays once");
    owned->loops = 1;
  }
  owned->parent = seq;
  owned->start = at;
  seq->lastStart = at;
  // Counts the child's loops as they are now, so they must be set before attaching. A 0.5 s child
  // with 2 loops added at 2 s makes the sequence at least 3 s long.
  seq->duration = std::max(seq->duration, at + owned->full());
  seq->children.push_back(std::move(owned));
  std::stable_sort(seq->children.begin(), seq->children.end(),
                   [](const auto& a, const auto& b) { return a->start < b->start; });
}

// Writes the value for one position within a loop. False means the target or bound owner is gone,
// which ends the whole top-level tween, even when this step is only one item of a sequence.
bool Tweens::render(TweenStep& s, Ticks at) {
  if (!s.alive()) return false;
  Node* n = s.node;
  // The start is read at the first render, not at creation, so a move appended after another
  // begins where that one left the node.
  if (!s.captured) {
    Vec3 cur;
    switch (s.prop) {
      case Prop::LocalPos: cur = n->localPosition(); break;
      case Prop::WorldPos: cur = n->worldPosition(); break;
      case Prop::Scale: cur = n->localScale(); break;
      case Prop::RotZ:
      case Prop::RotZBy: cur.x = n->eulerAngles().z; break;
      case Prop::Alpha: cur.x = n->groupAlpha(); break;
      case Prop::Value: cur.x = s.get ? s.get() : 0.f; break;
    }
    for (int i = 0; i < 3; ++i)
      if (s.fromAxes & (1 << i)) axis(cur, i) = axis(s.explicitFrom, i);
    s.from = cur;
    // From 30 degrees, a turn by 90 ends at 120.
    if (s.prop == Prop::RotZBy) s.to.x += s.from.x;  // relative: the end is start + delta
    s.captured = true;
    if (!s.alive()) return false;  // a getter may have destroyed its owner
  }
  // A zero duration counts as finished, so the first render jumps straight to the target.
  double p = s.duration > 0 ? double(at) / double(s.duration) : 1.0;
  double e = applyEase(s.ease, p);
  Vec3 v = s.to;
  // At the end the target is used as given, so float rounding cannot leave the value slightly off.
  if (e != 1.0)
    for (int i = 0; i < 3; ++i) axis(v, i) = float(axis(s.from, i) + (axis(s.to, i) - axis(s.from, i)) * e);
  // Takes the axes this tween does not drive from the node's current value, so another tween
  // moving them is not overwritten.
  auto merge = [&](Vec3 cur) {
    for (int i = 0; i < 3; ++i)
      if (s.axes & (1 << i)) axis(cur, i) = axis(v, i);
    return cur;
  };
  switch (s.prop) {
    case Prop::LocalPos:
      if (s.axes == kX)
        n->setLocalPositionX(v.x);
      else if (s.axes == kY)
        n->setLocalPositionY(v.y);
      else
        n->setLocalPosition(merge(n->localPosition()));
      break;
    case Prop::WorldPos: n->setWorldPosition(merge(n->worldPosition())); break;
    case Prop::Scale: n->setLocalScale(merge(n->localScale())); break;
    case Prop::RotZ:
    case Prop::RotZBy: n->setEulerZ(v.x); break;
    case Prop::Alpha: n->setGroupAlpha(v.x); break;
    case Prop::Value:
      if (s.set) s.set(v.x);
      break;
  }
  return true;
}

// Moves one loop of a step from prev to now, both within 0 and its duration, or from kBefore on
// entry. A false result stops the walk: something died, or a callback killed the tween.
bool Tweens::advanceOnce(TweenStep& s, Ticks prev, Ticks now) {
  switch (s.kind) {
    case StepKind::Property:
      if (prev != kBefore && prev == now) return true;
      return render(s, now);
    case StepKind::Interval:
    case StepKind::Callback: return true;
    case StepKind::Sequence: break;
  }
  if (!s.alive()) return false;
  // Tests the top-level step rather than the item, since callbacks and owners belong to the whole
  // tween; after a kill or clear() the remaining items must not run.
  auto fire = [this](std::function<void()>& fn) {
    if (!fn) return true;
    if (!current_->alive()) return false;
    fn();
    return !current_->killRequested && current_->state != State::Dead;
  };
  const bool forward = prev == kBefore || now >= prev;
  const size_t count = s.children.size();
  for (size_t k = 0; k < count; ++k) {
    // Going backward visits the children from last to first, so callbacks crossed in one frame run
    // in reverse time order.
    TweenStep& c = *s.children[forward ? k : count - 1 - k];
    const Ticks cs = c.start;
    if (c.kind == StepKind::Callback) {
      // The end reached counts and the one left does not. For a callback at 1 s, moving 0.9 to 1.0
      // fires it and 1.0 to 1.1 does not fire it again; moving back from 1.2 to 1.0 fires it once
      // more.
      bool crossed = forward ? (prev == kBefore || prev < cs) && cs <= now : now <= cs && cs < prev;
      if (crossed && !fire(c.callback)) return false;
      continue;
    }
    const Ticks cfull = c.full(), ce = cs + cfull;
    Ticks cp, cn;
    if (forward) {
      if (cs > now || (prev != kBefore && ce < prev)) continue;
      cp = prev == kBefore || prev < cs ? kBefore : prev - cs;
      // Clamping lands a child on its end even when the frame overshoots: for one at 1 s lasting
      // 0.5 s, a frame from 0.9 to 1.6 gives kBefore to 0.5.
      cn = std::min(now - cs, cfull);
    } else {
      if (cs > prev || ce < now) continue;
      cp = std::min(prev - cs, cfull);
      cn = std::max<Ticks>(now - cs, 0);
    }
    // Leaves finished children alone, so they do not overwrite what later items set on the same
    // target.
    if (cp != kBefore && cp == cn) continue;
    if (!advanceLoops(c, cp, cn)) return false;
    // Fires only when moving forward onto the end, so a yoyo's way back does not complete the
    // child again. A zero-length child qualifies through kBefore.
    if (forward && cn == cfull && (cp == kBefore || cp < cfull) && !fire(c.onComplete)) return false;
  }
  return true;
}

// Turns times counted over all loops into positions within one loop. Time runs backward here only
// beneath a yoyo sequence.
bool Tweens::advanceLoops(TweenStep& s, Ticks prev, Ticks now) {
  const Ticks d = s.duration;
  const int loops = s.loopCount();
  if (loops == 1 || d <= 0) {
    Ticks end = std::max<Ticks>(d, 0);
    return advanceOnce(s, prev == kBefore ? kBefore : std::clamp<Ticks>(prev, 0, end), std::clamp<Ticks>(now, 0, end));
  }
  const bool yoyo = s.loopType == LoopType::Yoyo;
  auto loopOf = [&](Ticks t) {
    Ticks l = t / d;
    // The very end belongs to the last loop: with 3 loops of 1 s, t = 3 gives loop 2 at position 1
    // s, not the start of a fourth.
    if (loops > 0 && l >= loops) l = loops - 1;
    return l;
  };
  // Odd yoyo loops run backward: 0.3 s into loop 1 of a 1 s tween maps to 0.7 s.
  auto mapped = [&](Ticks l, Ticks inner) { return yoyo && (l & 1) ? d - inner : inner; };
  const bool forward = prev == kBefore || now >= prev;
  const Ticks la = prev == kBefore ? 0 : loopOf(prev);
  const Ticks lb = loopOf(now);
  const Ticks pa = prev == kBefore ? kBefore : mapped(la, prev - la * d);
  const Ticks nb = mapped(lb, now - lb * d);
  if (la == lb) return advanceOnce(s, pa, nb);
  // A frame spanning several loops finishes the one it leaves and enters the one it lands in;
  // the loops in between are skipped (no burst of callbacks after a stall).
  if (!advanceOnce(s, pa, mapped(la, forward ? d : 0))) return false;
  // With 1 s loops, a frame from 0.9 to 1.2 first runs 0.9 to 1. Restart then enters afresh from
  // kBefore to 0.2, so callbacks at 0 fire again; yoyo turns from 1 to 0.8, so one at the turn
  // fires once.
  Ticks entry = forward ? (yoyo ? mapped(lb, 0) : kBefore) : mapped(lb, d);
  return advanceOnce(s, entry, nb);
}

// Each step is advanced first, and what its callbacks asked for is settled afterwards. Nothing is
// erased from top_ until the loop is over, so s stays valid through its own callbacks.
void Tweens::update() {
  if (inUpdate_) {
    log::error("Tweens::update called from inside a tween callback; ignored");
    return;
  }
  inUpdate_ = true;
  ++pass_;
  const size_t count = top_.size();  // tweens made during the pass start in the next one
  for (size_t i = 0; i < count; ++i) {
    TweenStep* s = top_[i].get();
    if (!s || s->state != State::Playing || s->born == pass_) continue;
    if (!s->alive()) {
      remove(s);
      continue;
    }
    const Ticks full = s->full();
    const Ticks prev = s->entered ? s->elapsed : kBefore;
    // Limited to the full length, so the last frame lands on the end; time left over is dropped.
    const Ticks now = std::min(s->elapsed + clock_.deltaTicks(s->clock), full);
    current_ = s;
    bool ok = advanceLoops(*s, prev, now);
    current_ = nullptr;
    s->elapsed = now;
    s->entered = true;
    // A callback called clear(), which has already done the removal and the counting.
    if (s->state == State::Dead) continue;
    if (s->restartRequested) {
      s->restartRequested = false;
      s->elapsed = 0;
      s->entered = false;
      s->born = pass_;
      continue;
    }
    if (s->killRequested) {
      finishKill(s, s->completeRequested);
      continue;
    }
    // Without a kill request, a failed advance means an owner or target died, so the tween goes
    // without onComplete.
    if (!ok) {
      remove(s);
      continue;
    }
    if (now >= full) complete(s);
  }
  inUpdate_ = false;
  if (dirty_) compact();
}

// Removes or parks the tween before calling back, so the callback finds it no longer playing. With
// keep it stays in the list as Finished and can be restarted, until it is killed or cleared.
void Tweens::complete(TweenStep* s) {
  auto fn = s->onComplete;  // the callback may replace it or restart the tween
  bool ownerAlive = s->alive();
  if (s->keep)
    s->state = State::Finished;
  else
    remove(s);
  if (fn && ownerAlive) fn();
}

void Tweens::kill(TweenStep* s, bool complete) {
  if (s->state == State::Dead) return;
  // The tween is in the middle of its own advance, so the kill waits until that unwinds. Once any
  // call has asked for completion, a later plain kill does not withdraw it.
  if (s == current_) {
    s->killRequested = true;
    s->completeRequested = s->completeRequested || complete;
    return;
  }
  finishKill(s, complete);
}

// With complete set, plays the remaining time in one advance, firing the callbacks on the way, and
// then onComplete. A Finished tween has already done both and is just removed.
void Tweens::finishKill(TweenStep* s, bool complete) {
  s->killRequested = false;
  if (!complete || s->state == State::Finished) {
    remove(s);
    return;
  }
  Ticks end = s->full();
  if (end >= kForever) {
    const Ticks d = std::max<Ticks>(s->duration, 1);
    // An endless tween completes at the end of its current loop: 2.3 s into 1 s loops rounds up to
    // 3 s, and one not yet begun gets a full loop.
    end = std::max<Ticks>(d, (s->elapsed + d - 1) / d * d);
    s->loops = int(end / d);  // so that the landing point reads as the end of that loop
  }
  const Ticks prev = s->entered ? s->elapsed : kBefore;
  // A callback of one tween may complete another, so the outer current_ is put back afterwards.
  TweenStep* outer = current_;
  current_ = s;
  bool ok = prev == end || advanceLoops(*s, prev, end);
  current_ = outer;
  s->elapsed = end;
  s->entered = true;
  if (s->state == State::Dead) return;
  ok = ok && !s->killRequested;
  auto fn = s->onComplete;
  bool ownerAlive = s->alive();
  remove(s);
  if (ok && fn && ownerAlive) fn();
}

// Drops the ids of a step and everything nested in it, so their handles turn invalid while the
// memory still exists.
void Tweens::forget(TweenStep& s) {
  ids_.erase(s.id);
  for (auto& c : s.children) forget(*c);
}

// Marks the step dead without destroying it, because one of its functions may be running. The
// state check keeps live_ from being lowered twice.
void Tweens::remove(TweenStep* s) {
  if (s->state == State::Dead) return;
  s->state = State::Dead;
  forget(*s);
  --live_;
  dirty_ = true;
}

void Tweens::compact() {
  top_.erase(std::remove_if(top_.begin(), top_.end(), [](const auto& p) { return !p || p->state == State::Dead; }),
             top_.end());
  dirty_ = false;
}

void Tweens::killOwner(const Owner& owner) {
  const void* key = owner.key();
  // Tweens without an owner or binding hold null keys, so a null key must not match them all.
  if (!key) return;
  for (size_t i = 0; i < top_.size(); ++i) {
    TweenStep* s = top_[i].get();
    // Only top-level keys are compared: a sequence matches by its own owner or binding, not by its
    // items' targets.
    if (s && s->state != State::Dead && (s->key == key || s->boundKey == key)) kill(s, false);
  }
}

size_t Tweens::count() const { return live_; }

void Tweens::clear() {
  for (auto& p : top_)
    if (p) remove(p.get());
  // Inside a callback the dead steps stay in place, since the running function belongs to one of
  // them; update() compacts them later.
  if (!inUpdate_ && !current_) compact();
}

}  // namespace eng
