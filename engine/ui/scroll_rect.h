#pragma once
#include <functional>
#include <vector>

#include "engine/base/lifetime.h"
#include "engine/scene/component.h"
#include "engine/scene/node.h"
#include "engine/scene/ref.h"
#include "engine/ui/pointer.h"

namespace eng {

enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

// Moves a content node inside a viewport by drag, wheel and code, with elastic edges and
// inertia. Positions are in the viewport's local space; the content's anchored position is
// what moves. Normalized position: 0 = left or bottom edge shown, 1 = right or top edge.
class ScrollRect : public Component, public PointerHandler {
 public:
  using ValueChanged = std::function<void(Vec2 normalizedPosition)>;
  ScrollRect();
  Status load(Fields& fields) override;

  Node* content() const { return content_.get(); }
  void setContent(Node* n) { content_ = Ref<Node>(n); }
  Node* viewport() const;  // the own node when unset
  void setViewport(Node* n) { viewport_ = Ref<Node>(n); }

  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;
  float scrollSensitivity = 1;

  // Reads the content's current rect: after changing what sizes it, run rebuildLayoutNow first.
  Vec2 normalizedPosition() const;
  void setNormalizedPosition(Vec2 p);
  float horizontalNormalizedPosition() const { return normalizedPosition().x; }
  float verticalNormalizedPosition() const { return normalizedPosition().y; }
  void setHorizontalNormalizedPosition(float v);
  void setVerticalNormalizedPosition(float v);
  Vec2 velocity() const { return velocity_; }
  void setVelocity(Vec2 v) { velocity_ = v; }
  void stopMovement() { velocity_ = {}; }
  bool isDragging() const { return dragging_; }
  Vec2 contentSize() const;
  Vec2 viewSize() const;

  // Fired whenever the position or the bounds change: by drag, wheel, inertia, a setter, or
  // a layout change seen at the late update (the first report comes with the first of these). A listener bound to an owner is dropped once the
  // owner died. A change made from inside a listener is reported after the listeners return.
  void addValueChangedListener(ValueChanged fn, LifeWatch owner = {});
  void removeAllValueChangedListeners() { listeners_.clear(); }

  void onLateUpdate(float dt) override;
  void onPotentialDrag(const PointerEvent&) override { velocity_ = {}; }
  void onBeginDrag(const PointerEvent& e) override;
  void onDrag(const PointerEvent& e) override;
  void onEndDrag(const PointerEvent&) override { dragging_ = false; }
  void onScroll(const PointerEvent& e) override;
  void onDisable() override;

 private:
  struct Bounds {
    Vec2 min, max;
    Vec2 size() const { return max - min; }
    friend bool operator==(const Bounds&, const Bounds&) = default;
  };
  Bounds viewBounds() const;
  Bounds contentBounds() const;  // grown to the view where smaller, about the content pivot
  Vec2 offsetFor(Vec2 delta) const;  // how far the content must move back to stay in bounds
  void setContentPosition(Vec2 p);
  void setNormalized(int axis, float value);
  void notifyIfChanged();

  struct Entry {
    ValueChanged fn;
    LifeWatch owner;
  };
  Ref<Node> content_;
  Ref<Node> viewport_;
  Vec2 velocity_;
  bool dragging_ = false;
  Vec2 dragStartCursor_, dragStartContent_;
  Vec2 framePos_;  // the content position at the previous late update (drag velocity)
  Vec2 lastContentPos_;
  Bounds lastView_, lastContent_;
  bool haveLast_ = false;
  bool notifying_ = false;
  std::vector<Entry> listeners_;
};

}  // namespace eng
