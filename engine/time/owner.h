#pragma once
#include "engine/base/lifetime.h"

namespace eng {

class Node;
class Component;

// Who a timer or tween belongs to. Its callbacks are dropped, never run, once the owner died.
// The key identifies the owner for cancelOwner/killOwner; it is only compared, never followed.
class Owner {
 public:
  // A null node or component gives an owner that is already dead: a callback bound to a
  // reference whose target is gone must not run unowned.
  Owner(const Node* node);
  Owner(const Component* component);
  // Any object that holds an eng::Lifetime (controllers, panels).
  Owner(LifeWatch watch, const void* key) : watch_(std::move(watch)), key_(key) {}
  // Nobody: lives as long as the scheduler or tween manager. Use sparingly.
  static Owner none() { return Owner(LifeWatch(), nullptr); }

  bool alive() const { return watch_.alive(); }
  const void* key() const { return key_; }
  const LifeWatch& watch() const { return watch_; }

 private:
  LifeWatch watch_;
  const void* key_ = nullptr;
};

}  // namespace eng
