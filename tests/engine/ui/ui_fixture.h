/*
 * Builds small node trees for the UI tests and logs the pointer events that reach them. A test
 * makes a root canvas first, hangs boxes below it at plain pixel rectangles, and adds a probe
 * wherever it wants to see events arrive.
 */
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/world.h"
#include "engine/ui/ui.h"

namespace uitest {

using namespace eng;

// Records pointer events as "node:event" lines into a shared log.
class Probe : public Component, public PointerHandler {
 public:
  // `kinds` is a mask of pointer event flags passed on to the handler base.
  Probe(std::vector<std::string>* log, uint32_t kinds) : PointerHandler(kinds), log_(log) {}
  // Runs after "click" is logged, so whatever it adds to the same log comes later. May stay empty.
  std::function<void()> onClickDo;
  void onPointerDown(const PointerEvent&) override { note("down"); }
  void onPointerUp(const PointerEvent&) override { note("up"); }
  void onPointerEnter(const PointerEvent&) override { note("enter"); }
  void onPointerExit(const PointerEvent&) override { note("exit"); }
  void onPointerClick(const PointerEvent&) override {
    note("click");
    if (onClickDo) onClickDo();
  }
  void onBeginDrag(const PointerEvent&) override { note("beginDrag"); }
  void onEndDrag(const PointerEvent&) override { note("endDrag"); }

 private:
  void note(const char* what) { log_->push_back(node()->name() + ":" + what); }
  // Not owned; the vector has to outlive the events sent to this node.
  std::vector<std::string>* log_;
};

constexpr uint32_t kAllButDrag = kPointerDown | kPointerUp | kPointerEnter | kPointerExit | kPointerClick;

// A full-screen root canvas.
inline Node* canvasRoot(World& w, const std::string& name, int order = 0) {
  Node* n = w.createRoot(name);
  // Anchors at opposite corners with no size delta make the rect follow its parent's size.
  n->setAnchors({0, 0}, {1, 1});
  n->setSizeDelta({0, 0});
  n->addComponent<Canvas>()->setSortingOrder(order);
  return n;
}

// A child placed by its lower-left corner in the parent's lower-left based space.
inline Node* box(Node* parent, const std::string& name, Rect r) {
  Node* n = parent->createChild(name);
  // With both anchors on one point the size delta is the size itself, and the zero pivot makes the
  // anchored position that of the lower-left corner.
  n->setAnchors({0, 0}, {0, 0});
  n->setPivot({0, 0});
  n->setSizeDelta({r.w, r.h});
  n->setAnchoredPosition({r.x, r.y});
  return n;
}

inline Node* imageBox(Node* parent, const std::string& name, Rect r) {
  Node* n = box(parent, name, r);
  n->addComponent<Image>();
  return n;
}

}  // namespace uitest
