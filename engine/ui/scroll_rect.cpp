/*
 * Scrolls a content node inside a viewport by changing its anchored position. Drags, wheel steps
 * and the per-frame motion work out a wanted position, let offsetFor tell how far it leaves the
 * view uncovered, and correct it as the movement type demands; the normalized setters place the
 * content directly. onLateUpdate measures the speed during a drag and spends it afterwards as
 * inertia or spring motion. Each of these paths ends in notifyIfChanged, which tells listeners
 * once the geometry differs from the last report.
 */
#include "engine/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/fields.h"
#include "engine/scene/node.h"

namespace eng {

namespace {

float& at(Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
float at(const Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }

// A damped spring step towards target, with velocity carried between calls. decay approximates
// exp(-x), which keeps the step stable for a large dt.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  smoothTime = std::fmax(0.0001f, smoothTime);
  float omega = 2 / smoothTime;
  float x = omega * dt;
  float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  float out = target + (change + temp) * decay;
  // True once the step has reached or passed the target: it lands there and stops instead of
  // swinging back.
  if ((target - current > 0) == (out > target)) {
    out = target;
    velocity = 0;
  }
  return out;
}

// How much of an overstretch is shown. It grows ever more slowly and stays below viewSize: 100
// past the edge of a 100 unit view gives about 35. The sign follows the input.
float rubberDelta(float overStretch, float viewSize) {
  if (viewSize <= 0) return 0;
  return (1 - 1 / (std::fabs(overStretch) * 0.55f / viewSize + 1)) * viewSize * (overStretch < 0 ? -1.f : 1.f);
}

}  // namespace

ScrollRect::ScrollRect() : PointerHandler(kDragEvents | kScroll) {}

Status ScrollRect::load(Fields& fields) {
  fields.ref("content", content_);
  fields.ref("viewport", viewport_);
  fields.get("horizontal", horizontal);
  fields.get("vertical", vertical);
  fields.getEnum("movementType", movementType,
                 {{"unrestricted", MovementType::Unrestricted}, {"elastic", MovementType::Elastic}, {"clamped", MovementType::Clamped}});
  fields.get("elasticity", elasticity);
  fields.get("inertia", inertia);
  fields.get("decelerationRate", decelerationRate);
  fields.get("scrollSensitivity", scrollSensitivity);
  return {};
}

// Without a separate viewport node the component's own node is the view.
Node* ScrollRect::viewport() const {
  Node* v = viewport_.get();
  return v ? v : node();
}

ScrollRect::Bounds ScrollRect::viewBounds() const {
  Rect r = viewport()->localRect();
  return {{r.x, r.y}, {r.x + r.w, r.y + r.h}};
}

// The content's box in the viewport's local space, so it can be compared with viewBounds directly.
// Taking the extremes of all four corners covers a scaled or rotated content as well.
ScrollRect::Bounds ScrollRect::contentBounds() const {
  Node* c = content();
  if (!c) return {};
  Vec2 corners[4];
  c->worldCorners(corners);
  Node* view = viewport();
  Vec2 lo = view->worldToLocal(corners[0]), hi = lo;
  for (Vec2 p : corners) {
    Vec2 l = view->worldToLocal(p);
    lo = {std::fmin(lo.x, l.x), std::fmin(lo.y, l.y)};
    hi = {std::fmax(hi.x, l.x), std::fmax(hi.y, l.y)};
  }
  // Content smaller than the view behaves as if it filled the view, placed by its pivot.
  Vec2 size = hi - lo, centre = (lo + hi) * 0.5f;
  Vec2 viewSize = viewBounds().size();
  for (int a = 0; a < 2; ++a) {
    float excess = at(viewSize, a) - at(size, a);
    if (excess > 0) {
      // In a 400 high view, content from 100 to 400 with pivot y 1 becomes 0 to 400: the top edge
      // stays and the added space lies below.
      at(centre, a) -= excess * (at(c->pivot(), a) - 0.5f);
      at(size, a) = at(viewSize, a);
    }
  }
  return {centre - size * 0.5f, centre + size * 0.5f};
}

// Returns the correction that, added after moving the content by delta, closes the gap at a view
// edge, or zero if there is none. With the view at 0 to 400 and content at 0 to 1000, a delta of
// 50 opens a gap on the left and yields -50. The small tolerance keeps rounding errors from
// counting as gaps.
Vec2 ScrollRect::offsetFor(Vec2 delta) const {
  Vec2 offset;
  if (movementType == MovementType::Unrestricted) return offset;
  Bounds v = viewBounds(), c = contentBounds();
  c.min = c.min + delta;
  c.max = c.max + delta;
  if (horizontal) {
    float minOffset = v.min.x - c.min.x, maxOffset = v.max.x - c.max.x;
    if (minOffset < -0.001f)
      offset.x = minOffset;
    else if (maxOffset > 0.001f)
      offset.x = maxOffset;
  }
  if (vertical) {
    float minOffset = v.min.y - c.min.y, maxOffset = v.max.y - c.max.y;
    if (maxOffset > 0.001f)
      offset.y = maxOffset;
    else if (minOffset < -0.001f)
      offset.y = minOffset;
  }
  return offset;
}

// An axis that is switched off keeps its current position, whatever the caller computed.
void ScrollRect::setContentPosition(Vec2 p) {
  Node* c = content();
  if (!c) return;
  Vec2 cur = c->anchoredPosition();
  if (!horizontal) p.x = cur.x;
  if (!vertical) p.y = cur.y;
  if (!(p == cur)) c->setAnchoredPosition(p);
}

Vec2 ScrollRect::contentSize() const { return content() ? content()->size() : Vec2{}; }
Vec2 ScrollRect::viewSize() const { return viewport()->size(); }

// 0 means the left or bottom edges meet, 1 the right or top ones. A 400 view over 1000 of content
// whose left edge is at -150 gives 150 / 600 = 0.25. With nothing hidden the value is just 0 or 1.
Vec2 ScrollRect::normalizedPosition() const {
  Bounds v = viewBounds(), c = contentBounds();
  Vec2 out;
  for (int a = 0; a < 2; ++a) {
    float hidden = at(c.size(), a) - at(v.size(), a);
    if (hidden <= 0.001f)
      at(out, a) = at(v.min, a) > at(c.min, a) ? 1.f : 0.f;
    else
      at(out, a) = (at(v.min, a) - at(c.min, a)) / hidden;
  }
  return out;
}

// The inverse of normalizedPosition for one axis. The value is not clamped, and the horizontal and
// vertical switches are not consulted. A real move also cancels the speed on that axis, so inertia
// does not carry the content away from the set position.
void ScrollRect::setNormalized(int axis, float value) {
  Node* c = content();
  if (!c) return;
  Bounds v = viewBounds(), cb = contentBounds();
  float hidden = at(cb.size(), axis) - at(v.size(), axis);
  float wantMin = at(v.min, axis) - value * hidden;
  Vec2 pos = c->anchoredPosition();
  float target = at(pos, axis) + wantMin - at(cb.min, axis);
  if (std::fabs(at(pos, axis) - target) > 0.01f) {
    at(pos, axis) = target;
    c->setAnchoredPosition(pos);
    at(velocity_, axis) = 0;
  }
}

void ScrollRect::setNormalizedPosition(Vec2 p) {
  // Both axes are set before the single notification, so listeners do not see a half-made move.
  setNormalized(0, p.x);
  setNormalized(1, p.y);
  notifyIfChanged();
}

void ScrollRect::setHorizontalNormalizedPosition(float v) {
  setNormalized(0, v);
  notifyIfChanged();
}

void ScrollRect::setVerticalNormalizedPosition(float v) {
  setNormalized(1, v);
  notifyIfChanged();
}

void ScrollRect::addValueChangedListener(ValueChanged fn, LifeWatch owner) {
  listeners_.push_back({std::move(fn), std::move(owner)});
}

void ScrollRect::notifyIfChanged() {
  // A listener that scrolls gets back here while notifying_ is set and returns at once; its move
  // is picked up by the second round. Whatever that round moves waits for the next call, which
  // stops listeners from looping forever.
  if (notifying_ || !content()) return;
  LifeWatch self = watch();
  notifying_ = true;
  // A second round reports what the listeners themselves moved.
  for (int round = 0; round < 2 && self.alive() && content(); ++round) {
    Bounds v = viewBounds(), c = contentBounds();
    Vec2 p = content()->anchoredPosition();
    if (haveLast_ && v == lastView_ && c == lastContent_ && p == lastContentPos_) break;
    haveLast_ = true;
    lastView_ = v, lastContent_ = c, lastContentPos_ = p;
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [](const Entry& e) { return !e.owner.alive(); }),
                     listeners_.end());
    // Listeners may add others while being called, so the loop walks a copy.
    std::vector<Entry> snapshot = listeners_;
    Vec2 value = normalizedPosition();
    for (const Entry& e : snapshot) {
      // A listener may have destroyed this component, after which no member may be touched, not
      // even to reset notifying_.
      if (!self.alive()) return;
      if (e.owner.alive() && e.fn) e.fn(value);
    }
  }
  if (self.alive()) notifying_ = false;
}

void ScrollRect::onBeginDrag(const PointerEvent& e) {
  if (!content()) return;
  dragStartCursor_ = viewport()->worldToLocal(e.position);
  dragStartContent_ = content()->anchoredPosition();
  dragging_ = true;
}

void ScrollRect::onDrag(const PointerEvent& e) {
  Node* c = content();
  if (!dragging_ || !c) return;
  Vec2 cursor = viewport()->worldToLocal(e.position);
  // Worked out from the start of the drag instead of step by step, so resistance at the edge does
  // not build up and the content follows the cursor back the same way.
  Vec2 pos = dragStartContent_ + (cursor - dragStartCursor_);
  Vec2 offset = offsetFor(pos - c->anchoredPosition());
  // This puts the content exactly at the edge; elastic movement then gives back a reduced part of
  // the overstretch.
  pos = pos + offset;
  if (movementType == MovementType::Elastic) {
    Vec2 view = viewBounds().size();
    if (offset.x != 0) pos.x -= rubberDelta(offset.x, view.x);
    if (offset.y != 0) pos.y -= rubberDelta(offset.y, view.y);
  }
  setContentPosition(pos);
  notifyIfChanged();
}

void ScrollRect::onScroll(const PointerEvent& e) {
  Node* c = content();
  if (!c || dragging_) return;
  Vec2 d = e.scrollDelta;
  d.y = -d.y;  // wheel away from the user shows what lies above
  // A rect that scrolls one way uses the stronger of the two wheel directions, so a sideways wheel
  // can move a vertical list.
  if (vertical && !horizontal) {
    if (std::fabs(d.x) > std::fabs(d.y)) d.y = d.x;
    d.x = 0;
  }
  if (horizontal && !vertical) {
    if (std::fabs(d.y) > std::fabs(d.x)) d.x = d.y;
    d.y = 0;
  }
  Vec2 pos = c->anchoredPosition() + d * scrollSensitivity;
  // Elastic content may be wheeled past its edge here; onLateUpdate pulls it back.
  if (movementType == MovementType::Clamped) pos = pos + offsetFor(pos - c->anchoredPosition());
  setContentPosition(pos);
  notifyIfChanged();
}

void ScrollRect::onLateUpdate(float dt) {
  Node* c = content();
  if (!c) return;
  // A zero dt would divide by zero in the speed measurement, so such a frame only records the
  // position and notifies.
  if (dt > 0) {
    Vec2 offset = offsetFor({});
    if (!dragging_ && (!(offset == Vec2{}) || !(velocity_ == Vec2{}))) {
      Vec2 pos = c->anchoredPosition();
      for (int a = 0; a < 2; ++a) {
        float& v = at(velocity_, a);
        // Each axis is treated separately: one can spring back while the other still coasts.
        if (movementType == MovementType::Elastic && at(offset, a) != 0) {
          at(pos, a) = smoothDamp(at(pos, a), at(pos, a) + at(offset, a), v, elasticity, dt);
          if (std::fabs(v) < 1) v = 0;
        } else if (inertia) {
          // The power makes slowing independent of the frame rate: a rate of 0.25 leaves half the
          // speed after half a second, however many frames that took. Speeds under 1 unit per
          // second end the motion.
          v *= std::pow(decelerationRate, dt);
          if (std::fabs(v) < 1) v = 0;
          at(pos, a) += v * dt;
        } else {
          v = 0;
        }
      }
      if (movementType == MovementType::Clamped) pos = pos + offsetFor(pos - c->anchoredPosition());
      setContentPosition(pos);
    }
    if (dragging_ && inertia) {
      // Blends the speed since the last frame into the running value, so one jerky frame does not
      // decide the throw. At dt 0.02 a fifth of the new speed is taken; from 0.1 up all of it.
      Vec2 fresh = (c->anchoredPosition() - framePos_) * (1 / dt);
      float t = std::fmin(1.f, dt * 10);
      velocity_ = velocity_ + (fresh - velocity_) * t;
    }
  }
  // Recorded after all movement of this frame, as the base for the next speed measurement.
  framePos_ = c->anchoredPosition();
  notifyIfChanged();
}

// Drops the drag as well as the speed, so further kDrag events are ignored until a new drag
// begins.
void ScrollRect::onDisable() {
  dragging_ = false;
  velocity_ = {};
}

}  // namespace eng
