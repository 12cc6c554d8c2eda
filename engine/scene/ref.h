#pragma once
#include "engine/base/lifetime.h"

namespace eng {

// A reference to a node or component kept across frames: reads nullptr once the target died.
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(T* target) : ptr_(target) {
    if (target) watch_ = target->watch();
  }
  T* get() const { return ptr_ && watch_.alive() ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  T* ptr_ = nullptr;
  LifeWatch watch_;
};

}  // namespace eng
