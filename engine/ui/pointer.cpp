/*
 * Turns pointer samples into handler calls on nodes. A press or move hit-tests the world, updates
 * the hovered chain and climbs from the hit node to find receivers, which send() then calls. The
 * press picks who gets the release, the click and the drag, kept as Refs because handlers may
 * destroy nodes. beginFrame comes before a frame's samples, since the polled flags, motion and
 * keys build up from there.
 */
#include "engine/ui/pointer.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/world.h"
#include "engine/ui/graphic.h"

namespace eng {

ScreenMapping ScreenMapping::fit(Vec2 screenSize, Vec2 designSize) {
  // The smaller ratio keeps the whole design on screen and the rest becomes equal margins: a
  // 1080×2400 screen with a 1080×1920 design gives scale 1 and offset (0, 240).
  float s = std::fmin(screenSize.x / designSize.x, screenSize.y / designSize.y);
  return {screenSize, s, (screenSize - designSize * s) * 0.5f};
}

namespace {

struct Target {
  Component* component;
  PointerHandler* handler;
  LifeWatch watch;
};

// kinds is a mask, and one shared bit is enough. The result is a snapshot, so a handler that adds
// or removes components doesn't disturb the loop in send().
std::vector<Target> handlersOn(const Node* n, uint32_t kinds) {
  std::vector<Target> out;
  for (auto& c : n->components()) {
    auto* h = dynamic_cast<PointerHandler*>(c.get());
    if (h && (h->handledEvents() & kinds) && c->live()) out.push_back({c.get(), h, c->watch()});
  }
  return out;
}

}  // namespace

Node* pointerTarget(Node* from, PointerEventKind kind) {
  for (Node* n = from; n; n = n->parent())
    if (!handlersOn(n, kind).empty()) return n;
  return nullptr;
}

Node* PointerDispatcher::hit(Vec2 p) const { return hits_.hit(world_, p); }

PointerEvent PointerDispatcher::event(Node* hitNode) const {
  PointerEvent e;
  e.position = position_;
  e.delta = position_ - lastPosition_;
  e.pressPosition = pressPosition_;
  e.pressed = pressed_.get();
  e.hit = hitNode;
  e.dragging = dragging_;
  return e;
}

void PointerDispatcher::send(Node* target, PointerEventKind kind, const PointerEvent& e) {
  if (!target || target->destroyed()) return;
  for (const Target& t : handlersOn(target, kind)) {
    // An earlier handler may have destroyed or disabled this one.
    if (!t.watch.alive() || !t.component->live()) continue;
    PointerHandler* h = t.handler;
    // Expects a single bit: a combined mask such as kDragEvents would match handlers above but
    // call nothing here.
    switch (kind) {
      case kPointerDown: h->onPointerDown(e); break;
      case kPointerUp: h->onPointerUp(e); break;
      case kPointerEnter: h->onPointerEnter(e); break;
      case kPointerExit: h->onPointerExit(e); break;
      case kPointerClick: h->onPointerClick(e); break;
      case kPotentialDrag: h->onPotentialDrag(e); break;
      case kBeginDrag: h->onBeginDrag(e); break;
      case kDrag: h->onDrag(e); break;
      case kEndDrag: h->onEndDrag(e); break;
      case kScroll: h->onScroll(e); break;
      default: break;
    }
  }
}

// Shared ancestors get neither event: moving from A/B to A/C sends exit to B, then enter to C.
// Within each group the innermost node goes first.
void PointerDispatcher::updateHover(Node* hitNode) {
  std::vector<Node*> chain;
  for (Node* n = hitNode; n; n = n->parent()) chain.push_back(n);
  std::vector<Node*> old;
  for (auto& r : hovered_)
    if (Node* n = r.get()) old.push_back(n);
  hovered_.clear();
  for (Node* n : chain) hovered_.push_back(Ref<Node>(n));
  PointerEvent e = event(hitNode);
  for (Node* n : old)
    if (std::find(chain.begin(), chain.end(), n) == chain.end()) send(n, kPointerExit, e);
  // Exit handlers may have destroyed part of the new chain; Refs skip those.
  std::vector<Ref<Node>> entering;
  for (Node* n : chain)
    if (std::find(old.begin(), old.end(), n) == old.end()) entering.push_back(Ref<Node>(n));
  for (auto& r : entering) send(r.get(), kPointerEnter, e);
}

void PointerDispatcher::beginFrame() {
  pressedThisFrame_ = releasedThisFrame_ = false;
  motion_ = {};
  keys_.clear();
}

void PointerDispatcher::press(Vec2 p) {
  if (held_) release(position_);
  motion_ = motion_ + (p - position_);
  lastPosition_ = position_;
  position_ = pressPosition_ = p;
  held_ = pressedThisFrame_ = true;
  dragging_ = false;
  pressed_ = clickable_ = dragTarget_ = Ref<Node>();
  updateHover(hit(p));
  // Hit again, because the enter and exit handlers just run may have changed what lies under the
  // point.
  Node* h = hit(p);
  Node* down = pointerTarget(h, kPointerDown);
  // When nothing takes the down, a node that takes the up or the click still counts as pressed.
  Node* press = down ? down : pointerTarget(h, PointerEventKind(kPointerUp | kPointerClick));
  pressed_ = Ref<Node>(press);
  clickable_ = Ref<Node>(pointerTarget(h, kPointerClick));
  dragTarget_ = Ref<Node>(pointerTarget(h, kDragEvents));
  Ref<Node> drag = dragTarget_;
  PointerEvent e = event(h);
  send(down, kPointerDown, e);
  send(drag.get(), kPotentialDrag, e);
}

void PointerDispatcher::move(Vec2 p) {
  motion_ = motion_ + (p - position_);
  lastPosition_ = position_;
  position_ = p;
  Node* h = hit(p);
  updateHover(h);
  if (!held_) return;
  if (!dragging_ && dragTarget_) {
    Vec2 d = p - pressPosition_;
    // With the default threshold of 10, a move of (6, 8) from the press is exactly 10 and starts
    // the drag; the same sample then also sends kDrag.
    if (std::sqrt(d.x * d.x + d.y * d.y) >= dragThreshold_) {
      dragging_ = true;
      clickable_ = Ref<Node>();
      Ref<Node> drag = dragTarget_;
      // The press is handed over to the drag: the pressed node is released now.
      if (Node* pn = pressed_.get(); pn && pn != drag.get()) {
        PointerEvent e = event(h);
        pressed_ = Ref<Node>();
        send(pn, kPointerUp, e);
      }
      send(drag.get(), kBeginDrag, event(h));
    }
  }
  if (dragging_) send(dragTarget_.get(), kDrag, event(h));
}

void PointerDispatcher::release(Vec2 p) {
  if (!held_) return;
  // The last stretch of travel is handled as a move first, so it can still start a drag and cancel
  // the click.
  if (!(p == position_)) move(p);
  held_ = false;
  releasedThisFrame_ = true;
  Node* h = hit(p);
  // Found before the up handlers run, so what they change doesn't alter the click check.
  Ref<Node> clickUnder(pointerTarget(h, kPointerClick));
  PointerEvent e = event(h);
  Ref<Node> clickable = clickable_, drag = dragTarget_;
  bool wasDragging = dragging_;
  if (Node* pn = pressed_.get()) send(pn, kPointerUp, e);
  if (!wasDragging && clickable && clickUnder.get() == clickable.get()) send(clickable.get(), kPointerClick, e);
  if (wasDragging) send(drag.get(), kEndDrag, e);
  pressed_ = clickable_ = dragTarget_ = Ref<Node>();
  dragging_ = false;
}

// A held press or drag goes on; the hovered chain alone is emptied.
void PointerDispatcher::leave() { updateHover(nullptr); }

void PointerDispatcher::wheel(Vec2 steps) {
  Node* h = hit(position_);
  PointerEvent e = event(h);
  e.scrollDelta = steps * wheelStep_;
  send(pointerTarget(h, kScroll), kScroll, e);
}

void PointerDispatcher::keyDown(Key key) { keys_.push_back(key); }

bool PointerDispatcher::keyPressedThisFrame(Key key) const {
  return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

}  // namespace eng
