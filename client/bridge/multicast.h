#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/base/lifetime.h"

namespace farm {

template <typename Signature>
class Multicast;

// A list of handlers called in subscription order. A handler may be tied to an owner's
// LifeWatch, so a panel that subscribes while it lives is never called after it is gone.
// Handlers added while the list fires wait for the next firing; handlers removed while it
// fires are not called any more. Main thread only.
template <typename... Args>
class Multicast<void(Args...)> {
 public:
  using Handler = std::function<void(Args...)>;
  using Token = uint64_t;

  // An empty handler is not added (token 0).
  Token add(Handler handler, eng::LifeWatch owner = {}) {
    if (!handler) return 0;
    auto entry = std::make_shared<Entry>(Entry{++lastToken_, std::move(handler), std::move(owner), true});
    entries_.push_back(entry);
    return entry->token;
  }
  void remove(Token token) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if ((*it)->token == token) {
        (*it)->active = false;
        entries_.erase(it);
        return;
      }
  }
  void clear() {
    for (auto& e : entries_) e->active = false;
    entries_.clear();
  }

  // Live handlers only: one whose owner died no longer counts.
  size_t size() const {
    size_t n = 0;
    for (auto& e : entries_) n += e->owner.alive() ? 1 : 0;
    return n;
  }
  bool empty() const { return size() == 0; }

  void fire(Args... args) {
    prune();
    if (entries_.empty()) return;
    auto snapshot = entries_;
    for (auto& e : snapshot)
      if (e->active && e->owner.alive()) e->handler(args...);
    prune();
  }

 private:
  struct Entry {
    Token token = 0;
    Handler handler;
    eng::LifeWatch owner;
    bool active = true;
  };
  void prune() {
    std::erase_if(entries_, [](const std::shared_ptr<Entry>& e) {
      if (e->owner.alive()) return false;
      e->active = false;
      return true;
    });
  }

  std::vector<std::shared_ptr<Entry>> entries_;
  Token lastToken_ = 0;
};

}  // namespace farm
