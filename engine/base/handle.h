#pragma once
#include <cstdint>
#include <vector>

namespace eng {

// A reference that may outlive its target: slot index plus the generation the slot had when
// the handle was made. Freeing a slot bumps its generation, so old handles stay dead even
// after the slot is reused.
template <typename T>
struct Handle {
  uint32_t index = UINT32_MAX;
  uint32_t generation = 0;
  bool isNull() const { return index == UINT32_MAX; }
  friend bool operator==(Handle, Handle) = default;
};

// Owns nothing: maps handles to observer pointers of objects owned elsewhere.
template <typename T>
class SlotMap {
 public:
  Handle<T> insert(T* object) {
    uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      index = static_cast<uint32_t>(slots_.size());
      slots_.push_back({});
    }
    slots_[index].object = object;
    return {index, slots_[index].generation};
  }

  void erase(Handle<T> h) {
    if (!valid(h)) return;
    Slot& s = slots_[h.index];
    s.object = nullptr;
    ++s.generation;
    free_.push_back(h.index);
  }

  T* get(Handle<T> h) const { return valid(h) ? slots_[h.index].object : nullptr; }
  bool valid(Handle<T> h) const {
    return h.index < slots_.size() && slots_[h.index].generation == h.generation &&
           slots_[h.index].object != nullptr;
  }
  size_t size() const { return slots_.size() - free_.size(); }

 private:
  struct Slot {
    T* object = nullptr;
    uint32_t generation = 0;
  };
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
};

}  // namespace eng
