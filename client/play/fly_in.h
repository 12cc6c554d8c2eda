#pragma once
#include <functional>

#include "engine/base/hook_slot.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"

namespace eng {
class Node;
}  // namespace eng

namespace farm {

// Red envelopes from the object pool fly from a start node to `item_pos` (scene field) under
// this node; the first to land runs `finish` and applies the balance held aside.
class ChipsFlyAttr : public eng::Component {
 public:
  eng::Status load(eng::Fields& fields) override;

  void ShowFlyAnimation(std::function<void()> finish, eng::Node* start, int min, int max);
  // Envelopes still in flight.
  int InFlight() const { return inFlight_; }

  eng::Ref<eng::Node> item_pos;

 private:
  int inFlight_ = 0;
};

// One key from the object pool flies from a start node to this node, then refreshes the count.
class KeyFlyAttr : public eng::Component {
 public:
  void FlyOneKey(eng::Node* start);
};

// Where the rewards of every feature fly to. The top bar registers its two targets while it
// exists (until the handle or the owner ends); with no target registered a fly-in does nothing.
class FlyIn {
 public:
  [[nodiscard]] static eng::HookHandle SetTargets(ChipsFlyAttr* chips, KeyFlyAttr* keys, eng::LifeWatch owner);
  // `min` to `max` envelopes fly from `start` (the target itself when null).
  static void Chips(std::function<void()> finish, eng::Node* start, int min, int max);
  static void Key(eng::Node* start);
};

}  // namespace farm
