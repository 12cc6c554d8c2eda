#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "engine/base/lifetime.h"

namespace eng {

namespace detail {
// What a handle needs of its slot, whatever the slot holds.
struct HookState {
  virtual ~HookState() = default;
  virtual void drop() = 0;
  LifeWatch owner;
  uint64_t current = 0;   // the installation in place, 0 for none
  uint64_t installs = 0;  // so that an installation's number is never given twice
};
}  // namespace detail

// The end of one installation into a HookSlot. Destroying, reassigning or uninstall()ing it
// empties the slot, but only while this installation is still the one in place: a later
// installer is never cleared by an earlier handle. A handle that outlives its slot (the slot's
// owner went first) does nothing. Move-only; a moved-from handle is empty.
class HookHandle {
 public:
  HookHandle() = default;
  ~HookHandle() { uninstall(); }
  HookHandle(HookHandle&& other) noexcept
      : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}
  HookHandle& operator=(HookHandle&& other) noexcept {
    if (this != &other) {
      uninstall();
      state_ = std::move(other.state_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  HookHandle(const HookHandle&) = delete;
  HookHandle& operator=(const HookHandle&) = delete;

  void uninstall() {
    std::shared_ptr<detail::HookState> state = state_.lock();
    state_.reset();
    const uint64_t id = std::exchange(id_, 0);
    if (state && id != 0 && state->current == id) {
      state->current = 0;
      state->drop();
    }
  }
  // Whether this installation is still in place and its owner lives.
  bool active() const {
    std::shared_ptr<detail::HookState> state = state_.lock();
    return state && id_ != 0 && state->current == id_ && state->owner.alive();
  }

 private:
  template <typename T>
  friend class HookSlot;
  HookHandle(std::weak_ptr<detail::HookState> state, uint64_t id) : state_(std::move(state)), id_(id) {}
  std::weak_ptr<detail::HookState> state_;
  uint64_t id_ = 0;
};

// A value that one owner at a time lends to the code below it: a set of callbacks into a
// controller, the address of a scene's controller. The installer keeps the handle for as long
// as the value may be used; a later install() replaces the value, and the earlier handle's end
// then changes nothing.
//
// The owner's watch ends an installation as well, at once: a component's watch reads dead
// right after its onDestroy, while the component itself (and a handle it holds) is freed at the
// end of the frame, so hooks capturing it never run in between.
//
// Main thread only. A caller keeps what get() returned while it calls into it, so a hook may
// end or replace its own installation (a log-out that loads another scene) safely.
template <typename T>
class HookSlot {
 public:
  HookSlot() : state_(std::make_shared<State>()) {}
  HookSlot(const HookSlot&) = delete;
  HookSlot& operator=(const HookSlot&) = delete;

  [[nodiscard]] HookHandle install(T value, LifeWatch owner = {}) {
    State& s = *state_;
    // The old value goes last, once the slot is consistent: its destructor may reach the slot.
    std::shared_ptr<const T> old = std::exchange(s.value, std::make_shared<const T>(std::move(value)));
    s.owner = std::move(owner);
    s.current = ++s.installs;
    return HookHandle(state_, s.current);
  }

  // The installed value, or null when none is in place or its owner died.
  std::shared_ptr<const T> get() const {
    State& s = *state_;
    if (s.value && !s.owner.alive()) {
      s.current = 0;
      s.drop();
    }
    return s.value;
  }

  // For a set of callbacks: runs the member `hook` of the installed set with `args`. With
  // none installed, or that member empty, it runs nothing and gives R() (0, false, nothing).
  template <typename Set = T, typename R, typename... Params, typename... Args>
  R call(std::function<R(Params...)> Set::*hook, Args&&... args) const {
    std::shared_ptr<const T> set = get();
    if (!set || !((*set).*hook)) return R();
    return ((*set).*hook)(std::forward<Args>(args)...);
  }

 private:
  struct State : detail::HookState {
    std::shared_ptr<const T> value;
    void drop() override {
      std::shared_ptr<const T> old = std::move(value);
      value.reset();
      owner = LifeWatch();
    }
  };
  std::shared_ptr<State> state_;
};

}  // namespace eng
