#pragma once
#include <cstdint>
#include <vector>

#include "engine/base/math.h"
#include "engine/scene/node.h"
#include "engine/ui/graphic.h"
#include "engine/scene/ref.h"

namespace eng {

class World;
class Component;

enum PointerEventKind : uint32_t {
  kPointerDown = 1u << 0,
  kPointerUp = 1u << 1,
  kPointerEnter = 1u << 2,
  kPointerExit = 1u << 3,
  kPointerClick = 1u << 4,
  kPotentialDrag = 1u << 5,  // sent to the drag handler at the press, before any drag
  kBeginDrag = 1u << 6,
  kDrag = 1u << 7,
  kEndDrag = 1u << 8,
  kScroll = 1u << 9,  // mouse wheel
  kDragEvents = kPotentialDrag | kBeginDrag | kDrag | kEndDrag,
};

struct PointerEvent {
  Vec2 position;       // canvas units
  Vec2 delta;          // since the previous pointer sample
  Vec2 pressPosition;  // where the current press began
  Vec2 scrollDelta;    // wheel travel: steps × the dispatcher's wheel step, y > 0 = away from the user
  Node* pressed = nullptr;  // the node that took the press, if any; valid for the call only
  Node* hit = nullptr;      // the node of the graphic under the pointer; valid for the call only
  bool dragging = false;
};

// Mixed into a Component to take pointer events. The constructor names the events the
// component takes: an event goes to the nearest node, from the hit graphic's node upwards,
// with a live component taking it, and to every such component on that node.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  uint32_t handledEvents() const { return handled_; }

  virtual void onPointerDown(const PointerEvent&) {}
  virtual void onPointerUp(const PointerEvent&) {}
  virtual void onPointerEnter(const PointerEvent&) {}
  virtual void onPointerExit(const PointerEvent&) {}
  virtual void onPointerClick(const PointerEvent&) {}
  virtual void onPotentialDrag(const PointerEvent&) {}
  virtual void onBeginDrag(const PointerEvent&) {}
  virtual void onDrag(const PointerEvent&) {}
  virtual void onEndDrag(const PointerEvent&) {}
  virtual void onScroll(const PointerEvent&) {}

 protected:
  explicit PointerHandler(uint32_t handledEvents) : handled_(handledEvents) {}

 private:
  uint32_t handled_;
};

// Window pixels (y up, origin bottom-left) to canvas units: canvas = (pixel - offset) / scale.
struct ScreenMapping {
  Vec2 screenSize{1080, 1920};
  float scale = 1;
  Vec2 offset;
  Vec2 toCanvas(Vec2 pixel) const { return (pixel - offset) * (1 / scale); }
  Vec2 toScreen(Vec2 canvas) const { return canvas * scale + offset; }
  // The design canvas scaled uniformly to fit the screen, centred.
  static ScreenMapping fit(Vec2 screenSize, Vec2 designSize);
};

enum class Key { F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, Escape, Back, Enter, Space };

// Turns one pointer's samples into UI events and keeps the polled input state.
//
// Rules: the press goes to the handler above the hit graphic; the release goes to that same
// node wherever the pointer is; a click follows when the release lands on the node that
// would have been clicked at the press. Enter and exit fire on the hovered chain as the
// pointer moves, held or not. Once the pointer moves dragThreshold from the press, the drag
// handler above the pressed graphic (a scroll area) takes over: the pressed node gets its
// release then and no click follows.
//
// Handlers may destroy anything, their own node included: later events of the same sample
// skip dead targets.
class PointerDispatcher {
 public:
  explicit PointerDispatcher(World& world) : world_(world) {}

  // --- fed by the host; positions in canvas units ---
  // Starts a frame: clears the this-frame flags. Call before feeding the frame's input.
  void beginFrame();
  void press(Vec2 position);
  void move(Vec2 position);
  void release(Vec2 position);
  // The pointer left the window, or a touch ended: hovered nodes get their exit.
  void leave();
  void wheel(Vec2 steps);
  // Canvas units one wheel step stands for (1 by default); a scroll area moves this times its
  // scrollSensitivity. Hosts with a real mouse wheel set it so a notch moves a list visibly.
  void setWheelStep(float canvasUnits) { wheelStep_ = canvasUnits; }
  float wheelStep() const { return wheelStep_; }
  void keyDown(Key key);
  void setScreenMapping(const ScreenMapping& m) { mapping_ = m; }
  const ScreenMapping& screenMapping() const { return mapping_; }
  void setDragThreshold(float canvasUnits) { dragThreshold_ = canvasUnits; }

  // --- polling for game code ---
  bool held() const { return held_; }
  bool pressedThisFrame() const { return pressedThisFrame_; }
  bool releasedThisFrame() const { return releasedThisFrame_; }
  Vec2 position() const { return position_; }
  Vec2 screenPosition() const { return mapping_.toScreen(position_); }
  Vec2 motionThisFrame() const { return motion_; }
  Vec2 screenMotionThisFrame() const { return motion_ * mapping_.scale; }
  bool keyPressedThisFrame(Key key) const;

  // The node of the topmost raycast target under a canvas point, or nullptr.
  Node* hit(Vec2 position) const;
  Node* pressedNode() const { return pressed_.get(); }
  bool dragging() const { return dragging_; }

 private:
  PointerEvent event(Node* hitNode) const;
  void updateHover(Node* hitNode);
  void send(Node* target, PointerEventKind kind, const PointerEvent& e);

  World& world_;
  mutable HitTester hits_;
  ScreenMapping mapping_;
  float dragThreshold_ = 10;
  float wheelStep_ = 1;
  bool held_ = false, pressedThisFrame_ = false, releasedThisFrame_ = false;
  Vec2 position_, lastPosition_, pressPosition_, motion_, scroll_;
  bool dragging_ = false;
  Ref<Node> pressed_;     // took the press; gets the release
  Ref<Node> clickable_;   // would take the click
  Ref<Node> dragTarget_;  // takes the drag once it begins
  std::vector<Ref<Node>> hovered_;  // the hit node and its ancestors, innermost first
  std::vector<Key> keys_;
};

// The nearest node, from `from` upwards, with a live component taking `kind`.
Node* pointerTarget(Node* from, PointerEventKind kind);

}  // namespace eng
