#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/handle.h"
#include "engine/base/lifetime.h"
#include "engine/base/math.h"
#include "engine/time/clock.h"
#include "engine/time/owner.h"
#include "engine/tween/ease.h"

namespace eng {

class Node;
class Tweens;
struct TweenStep;

enum class LoopType {
  Restart,  // each loop starts again from the start values
  Yoyo,     // every other loop plays backwards
};

// A handle to a tween or sequence made by Tweens. Copies refer to the same tween; a handle whose
// tween ended (killed, finished without keepAfterFinish, target destroyed) reads !valid() and
// ignores every call. Setters return the handle for chaining and apply before the tween starts.
//
// Once a tween is put into a sequence it is driven by that sequence: controls on its own handle
// are ignored (control the outermost sequence).
class Tween {
 public:
  Tween() = default;

  bool valid() const;
  bool playing() const;
  bool paused() const;
  // Reached its end and was kept (keepAfterFinish).
  bool finished() const;
  // Seconds since the start, on its own clock, summed over loops.
  double elapsed() const;
  // One loop, in seconds (a sequence: up to its last child's end).
  double duration() const;

  // A sequence itself plays linearly; ease its items instead.
  Tween& ease(Ease e);
  // count -1 loops forever. A nested tween loops at most a finite count.
  Tween& loops(int count, LoopType type = LoopType::Restart);
  // Counts on unscaled real time instead of game time.
  Tween& unscaled(bool real = true);
  Tween& timeKind(TimeKind kind);
  // Explicit start values; otherwise the property is read when the tween (or its place in a
  // sequence) is first reached.
  Tween& from(float v);
  Tween& from(Vec2 v);
  Tween& onComplete(std::function<void()> fn);
  // Stays after its end so it can be replayed with restart() or play(); kill() removes it.
  Tween& keepAfterFinish(bool keep = true);
  // A second owner: the tween ends quietly once either it or the target is gone.
  Tween& bindTo(Owner owner);

  // --- sequences (only on a sequence that has not started) ---
  Tween& append(Tween t);  // after the current end
  Tween& appendInterval(double seconds);
  Tween& appendCallback(std::function<void()> fn);
  Tween& join(Tween t);  // in parallel with the last appended or inserted item
  Tween& insert(double atSeconds, Tween t);
  Tween& insertCallback(double atSeconds, std::function<void()> fn);

  // complete=false leaves every value where it stands and runs no callback. complete=true
  // moves to the end (an infinite tween: the end of its current loop), running the sequence
  // callbacks passed on the way, then onComplete.
  void kill(bool complete = false);
  void pause();
  // Resumes a paused tween; a finished kept tween plays again from the start.
  void play();
  // Back to the start, playing; the start values read the first time are kept. Takes effect in
  // the next Tweens pass.
  void restart();

  friend bool operator==(const Tween& a, const Tween& b) { return a.manager_ == b.manager_ && a.id_ == b.id_; }

 private:
  friend class Tweens;
  TweenStep* step() const;
  TweenStep* topLevel(const char* what) const;
  Tweens* manager_ = nullptr;
  LifeWatch managerWatch_;
  Handle<TweenStep> id_;
};

// Runs every tween. The App calls update() once per frame, after the timer pass.
//
// Timing: a tween made before update() is advanced by that frame's delta of its clock in that
// update() (so a 1 s tween made before the first of 60 frames of 1/60 s ends in the 60th).
// Tweens are advanced in creation order, so of two tweens on one property the later wins.
//
// Lifetimes: a tween holds its target node (and a value tween its owner) as a LifeWatch and
// checks it whenever it writes; once it is gone the whole tween (its sequence too) ends
// quietly, without callbacks. Deactivating the target does not pause a tween.
//
// Mutation during update(): callbacks may create, kill, pause or restart any tween. A tween
// created during update() starts in the next one. A tween killed by a callback stops at
// once: it writes nothing more in this pass.
class Tweens {
 public:
  explicit Tweens(const Clock& clock);
  ~Tweens();
  Tweens(const Tweens&) = delete;
  Tweens& operator=(const Tweens&) = delete;

  // Node properties. A null target gives an invalid handle.
  Tween moveX(Node* target, float x, double seconds);  // local position
  Tween moveY(Node* target, float y, double seconds);
  Tween moveLocal(Node* target, Vec2 xy, double seconds);
  Tween moveWorld(Node* target, Vec2 xy, double seconds);
  Tween scale(Node* target, float s, double seconds);  // all three axes
  Tween scaleXY(Node* target, Vec2 s, double seconds);  // z kept
  // z rotation in degrees, x and y kept. rotateZ goes from the current angle (eulerAngles().z,
  // in [0, 360)) to `degrees` through the full difference, so targets beyond ±360 spin.
  Tween rotateZ(Node* target, float degrees, double seconds);
  Tween rotateZBy(Node* target, float degrees, double seconds);
  Tween fade(Node* target, float groupAlpha, double seconds);
  // Any float (an image's fill amount, a colour's alpha), written through `set`.
  Tween value(Owner owner, std::function<float()> get, std::function<void(float)> set, float to, double seconds);
  // An empty sequence; its callbacks and the sequence itself die with `owner`.
  Tween sequence(Owner owner);

  void update();
  // Kills (without completing) every top-level tween whose target or owner key is `key`.
  void killOwner(const Owner& owner);
  // Tweens that are playing, paused or kept after their end.
  size_t count() const;
  void clear();

 private:
  friend class Tween;
  Tween makeProperty(Node* target, int prop, uint8_t axes, Vec3 to, double seconds);
  Tween handleOf(TweenStep* s);
  // Registers a new top-level step, born in this pass.
  Tween adopt(std::unique_ptr<TweenStep> s);
  TweenStep* resolve(Handle<TweenStep> id) const { return ids_.get(id); }
  std::unique_ptr<TweenStep> detach(TweenStep* s);
  void attachChild(TweenStep* seq, TweenStep* child, Ticks at);
  bool advanceLoops(TweenStep& s, Ticks prev, Ticks now);
  bool advanceOnce(TweenStep& s, Ticks prev, Ticks now);
  bool render(TweenStep& s, Ticks at);
  void kill(TweenStep* s, bool complete);
  void finishKill(TweenStep* s, bool complete);
  void complete(TweenStep* s);
  void remove(TweenStep* s);
  void forget(TweenStep& s);
  void compact();

  const Clock& clock_;
  Lifetime lifetime_;
  SlotMap<TweenStep> ids_;
  std::vector<std::unique_ptr<TweenStep>> top_;  // top-level tweens in creation order
  TweenStep* current_ = nullptr;                 // the top-level tween being advanced
  uint64_t pass_ = 0;
  bool inUpdate_ = false;
  bool dirty_ = false;
  size_t live_ = 0;
};

}  // namespace eng
