#pragma once
#include <vector>

#include "engine/base/math.h"
#include "engine/scene/component.h"
#include "engine/scene/node.h"

namespace eng {

class Fields;
class World;

// The UI's component kinds (see KindBits): per-frame walks test these bits instead of casting.
namespace uikind {
constexpr KindBits Graphic = 1u << 0;
constexpr KindBits Canvas = 1u << 1;
constexpr KindBits Mask = 1u << 2;
constexpr KindBits Image = 1u << 3;
constexpr KindBits Text = 1u << 4;
constexpr KindBits LayoutGroup = 1u << 5;
constexpr KindBits LayoutElement = 1u << 6;
constexpr KindBits ContentSizeFitter = 1u << 7;
}  // namespace uikind

// Text alignment and layout-group child alignment.
enum class Alignment { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
// Where content sits in the free space: x 0 left .. 1 right, y 0 top .. 1 bottom.
Vec2 alignmentFactors(Alignment a);
// Reads an Alignment field named "upperLeft" ... "lowerRight".
void getAlignment(Fields& fields, const char* key, Alignment& out);

// Anything the UI draws over its node's rect. The drawn colour is color × tint: the colour is
// the scene's or the game's, the tint belongs to transitions (a pressed button).
class Graphic : public Component {
 public:
  Color color() const { return color_; }
  void setColor(Color c) { color_ = c; }
  Color tint() const { return tint_; }
  void setTint(Color c) { tint_ = c; }
  bool raycastTarget() const { return raycastTarget_; }
  void setRaycastTarget(bool on) { raycastTarget_ = on; }

  // A canvas point on the graphic: on the node's (possibly rotated) rect. A node scaled to
  // nothing covers no point.
  bool hitTest(Vec2 canvasPoint) const;

  // What the renderer compares from one frame to the next to find what changed: a number no
  // other graphic ever has, and a count of changes to what the graphic draws beyond its
  // colour (the sprite, the text, the fill), raised by every setter of such a field.
  uint64_t drawSerial() const { return serial_; }
  uint32_t lookVersion() const { return look_; }

 protected:
  // `kind` is the subclass's own bit (uikind::Image, uikind::Text), plus kFrameHooks for a
  // subclass that uses the frame hooks.
  Graphic(bool raycastTarget, KindBits kind);
  // Reads "color" and "raycastTarget".
  void loadGraphic(Fields& fields);
  void lookChanged() { ++look_; }

 private:
  uint64_t serial_;
  uint32_t look_ = 0;
  Color color_;
  Color tint_;
  bool raycastTarget_;
};

// Starts a drawing layer. A canvas with no canvas above it is a root canvas; root canvases are
// drawn by sorting order (equal orders in tree order). A nested canvas draws with its parent
// canvas unless it overrides sorting, in which case it is ordered among the root canvases.
class Canvas final : public Component {
 public:
  Canvas() : Component(uikind::Canvas) {}
  Status load(Fields& fields) override;
  int sortingOrder() const { return sortingOrder_; }
  void setSortingOrder(int order) { sortingOrder_ = order; }
  bool overrideSorting() const { return overrideSorting_; }
  void setOverrideSorting(bool on) { overrideSorting_ = on; }

 private:
  int sortingOrder_ = 0;
  bool overrideSorting_ = false;
};

// Clips its subtree (its own graphic included) to the node's world rect, for drawing and for
// pointer hits. Nested masks intersect.
class Mask final : public Component {
 public:
  Mask() : Component(uikind::Mask) {}
  Status load(Fields& fields) override;
  bool showMaskGraphic() const { return showMaskGraphic_; }
  void setShowMaskGraphic(bool on) { showMaskGraphic_ = on; }

 private:
  bool showMaskGraphic_ = true;
};

struct DrawItem {
  Node* node = nullptr;
  Graphic* graphic = nullptr;
  Node::Affine world{};  // the node's local space to canvas units
  Vec2 size;             // of the node's rect
  Color color;         // color × tint, alpha multiplied by the group alpha of every ancestor
  bool clipped = false;
  Rect clip;           // canvas units; meaningful when clipped (may be empty)
  bool paint = true;   // false for a mask's hidden graphic: not drawn, still hit
  int sortingOrder = 0;
};

// Paint order, back to front; the pointer dispatcher hit-tests it in reverse. Only live
// graphics under a live canvas are listed. Items with zero alpha are listed: they still
// take pointer hits. The pointers are valid until the world changes.
std::vector<DrawItem> buildDrawList(const World& world);

// The same list built into buffers kept from one frame to the next, so a frame allocates
// nothing once they have grown (the renderer's per-frame form).
class DrawList {
 public:
  const std::vector<DrawItem>& build(const World& world);
  const std::vector<DrawItem>& items() const { return items_; }

 private:
  struct Walk;
  std::vector<DrawItem> items_, walked_;
  std::vector<int> batchOfItem_;
  std::vector<int> batchOrder_;  // sorting order of each canvas batch, in walk order
  std::vector<int> sortedBatches_, batchStart_;
};

// The topmost raycast target under a canvas point, in the draw list's order but without
// building it: the drawing layers (canvases that start a batch) are found by a walk that
// follows only subtrees holding a canvas, then each layer is walked from its last child back,
// so a hit near the top of the stack stops the walk early. The layers' buffer is kept.
class HitTester {
 public:
  // The node of the graphic hit, or nullptr. Hits respect masks and take zero-alpha and
  // hidden mask graphics; inactive nodes, disabled graphics and non-targets never take one.
  Node* hit(const World& world, Vec2 point);

 private:
  struct Frame {  // what a node's children inherit: its matrix, size and clip
    Node::Affine world;
    Vec2 size;
    bool clipped;
    Rect clip;
  };
  struct Layer {
    const Node* root;
    int order;
    Frame parent;  // of the layer's root
  };
  void collect(const Node& n, bool inLayer, const Frame& parent);
  Node* walk(const Node& n, bool layerRoot, const Frame& parent) const;
  std::vector<Layer> layers_;
  Vec2 point_;
};

}  // namespace eng
