#pragma once
#include <vector>

#include "engine/base/math.h"
#include "engine/scene/component.h"

namespace eng {

class Fields;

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

  // A canvas point on the graphic; the node's (possibly rotated) rect by default.
  virtual bool hitTest(Vec2 canvasPoint) const;

 protected:
  explicit Graphic(bool raycastTarget) : raycastTarget_(raycastTarget) {}
  // Reads "color" and "raycastTarget".
  void loadGraphic(Fields& fields);

 private:
  Color color_;
  Color tint_;
  bool raycastTarget_;
};

// Starts a drawing layer. A canvas with no canvas above it is a root canvas; root canvases are
// drawn by sorting order (equal orders in tree order). A nested canvas draws with its parent
// canvas unless it overrides sorting, in which case it is ordered among the root canvases.
class Canvas : public Component {
 public:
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
class Mask : public Component {
 public:
  Status load(Fields& fields) override;
  bool showMaskGraphic() const { return showMaskGraphic_; }
  void setShowMaskGraphic(bool on) { showMaskGraphic_ = on; }

 private:
  bool showMaskGraphic_ = true;
};

struct DrawItem {
  Node* node = nullptr;
  Graphic* graphic = nullptr;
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

}  // namespace eng
