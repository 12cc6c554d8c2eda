#pragma once
#include <memory>

namespace eng {

// Observes whether an owner (a node, a component, a controller) still lives. Timers, tweens,
// HTTP completions and other deferred callbacks hold one and are dropped once it reads dead.
// A default-constructed watch has no owner and never dies.
class LifeWatch {
 public:
  LifeWatch() = default;
  bool alive() const { return !bound_ || !flag_.expired(); }
  bool bound() const { return bound_; }
  // Whether both watch the same owner (dead or alive).
  bool sameOwner(const LifeWatch& o) const {
    return bound_ && o.bound_ && !flag_.owner_before(o.flag_) && !o.flag_.owner_before(flag_);
  }

 private:
  friend class Lifetime;
  explicit LifeWatch(std::weak_ptr<const void> flag) : flag_(std::move(flag)), bound_(true) {}
  std::weak_ptr<const void> flag_;
  bool bound_ = false;
};

// Held by value in the owner; every watch made from it dies when it is destroyed or ended.
class Lifetime {
 public:
  Lifetime() : flag_(std::make_shared<char>(0)) {}
  Lifetime(const Lifetime&) : Lifetime() {}
  Lifetime& operator=(const Lifetime&) { return *this; }
  LifeWatch watch() const { return LifeWatch(flag_); }
  void end() { flag_.reset(); }
  bool ended() const { return !flag_; }

 private:
  std::shared_ptr<const void> flag_;
};

}  // namespace eng
