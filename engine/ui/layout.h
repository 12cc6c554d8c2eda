#pragma once
#include "engine/base/math.h"
#include "engine/scene/component.h"
#include "engine/ui/graphic.h"

namespace eng {

class World;
class TextMeasurer;

// Overrides what a layout group reads from its node. -1 leaves a value to the node's own
// content (a layout group, a Text, else its rect size).
class LayoutElement final : public Component {
 public:
  LayoutElement() : Component(uikind::LayoutElement) {}
  Status load(Fields& fields) override;
  float minWidth = -1, minHeight = -1;
  float preferredWidth = -1, preferredHeight = -1;
  float flexibleWidth = -1, flexibleHeight = -1;
  bool ignoreLayout = false;
};

struct Padding {
  float left = 0, right = 0, top = 0, bottom = 0;
};

// Lines up the active children along one axis. With controlChildSize the group sets each
// child's size from its preferred size (and stretches it to the free space when forced to
// expand); without it the child keeps its size and the group only places it.
class LayoutGroup : public Component {
 public:
  Status load(Fields& fields) override;
  virtual bool isVertical() const = 0;

  Padding padding;
  float spacing = 0;
  Alignment childAlignment = Alignment::UpperLeft;
  bool controlChildWidth = true, controlChildHeight = true;
  bool childForceExpandWidth = true, childForceExpandHeight = true;

 protected:
  LayoutGroup() : Component(uikind::LayoutGroup) {}
};

class HorizontalLayoutGroup final : public LayoutGroup {
 public:
  bool isVertical() const override { return false; }
};

class VerticalLayoutGroup final : public LayoutGroup {
 public:
  bool isVertical() const override { return true; }
};

enum class FitMode { Unconstrained, Preferred };

// Sets its node's size, per axis, to the node's preferred size.
class ContentSizeFitter final : public Component {
 public:
  ContentSizeFitter() : Component(uikind::ContentSizeFitter) {}
  Status load(Fields& fields) override;
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;
};

// Lays out every live group and fitter: widths first (preferred sizes bottom-up, then sizes
// and positions top-down), then heights, so wrapped text is measured at its final width.
void layoutPass(World& world);

// The App's per-frame layout: layoutPass again only when something it reads has changed since
// the last run (World::shapeVersion, the text measurer, a field of a layout component it
// read); otherwise the results stand and the frame costs a comparison.
class LayoutKeeper {
 public:
  void run(World& world);

 private:
  bool laidOut_ = false;
  uint64_t version_ = 0;
  const TextMeasurer* measurer_ = nullptr;
  std::vector<const Component*> read_;
  std::vector<std::array<float, 10>> settings_;
};
// The same for one subtree, at once (its root's own fitter and group included).
void rebuildLayoutNow(Node* root);
// A node's preferred size as a parent group reads it.
Vec2 preferredLayoutSize(Node* node);

}  // namespace eng
