/*
 * Solves the UI layout one axis at a time, x before y, because a text's height depends on the
 * width already written to its node. For each axis a fresh AxisSolver runs fit over the trees,
 * which sizes nodes to their content from the leaves up, then place, which hands out space from
 * the parents down. Both draw on sizes(), a recursive, cached measurement of what each node wants.
 * LayoutKeeper wraps the world-wide pass: it remembers the components the solver read and their
 * settings, and skips the pass while they and the world's version stand still.
 */
#include "engine/ui/layout.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/scene/fields.h"
#include "engine/scene/world.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_context.h"

namespace eng {

Status LayoutElement::load(Fields& fields) {
  fields.get("minWidth", minWidth);
  fields.get("minHeight", minHeight);
  fields.get("preferredWidth", preferredWidth);
  fields.get("preferredHeight", preferredHeight);
  fields.get("flexibleWidth", flexibleWidth);
  fields.get("flexibleHeight", flexibleHeight);
  fields.get("ignoreLayout", ignoreLayout);
  return {};
}

Status LayoutGroup::load(Fields& fields) {
  // A missing padding keeps the current value. Any count other than four is reported through
  // fields and also leaves the padding as it was, while the returned Status stays the default one.
  if (fields.has("padding")) {
    std::vector<float> p;
    fields.get("padding", p);
    if (p.size() != 4)
      fields.fail("field 'padding': expected [left, right, top, bottom]");
    else
      padding = {p[0], p[1], p[2], p[3]};
  }
  fields.get("spacing", spacing);
  getAlignment(fields, "childAlignment", childAlignment);
  fields.get("controlChildWidth", controlChildWidth);
  fields.get("controlChildHeight", controlChildHeight);
  fields.get("childForceExpandWidth", childForceExpandWidth);
  fields.get("childForceExpandHeight", childForceExpandHeight);
  return {};
}

Status ContentSizeFitter::load(Fields& fields) {
  std::initializer_list<std::pair<const char*, FitMode>> modes = {{"unconstrained", FitMode::Unconstrained},
                                                                  {"preferred", FitMode::Preferred}};
  fields.getEnum("horizontalFit", horizontalFit, modes);
  fields.getEnum("verticalFit", verticalFit, modes);
  return {};
}

namespace {

float& at(Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
float at(const Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }

// Maps a component type to the bit liveOn filters by. Only the four types listed here have one, so
// a new type needs its own branch before liveOn can be used with it.
template <typename T>
constexpr KindBits kindOf() {
  if constexpr (std::is_same_v<T, LayoutGroup>) return uikind::LayoutGroup;
  if constexpr (std::is_same_v<T, LayoutElement>) return uikind::LayoutElement;
  if constexpr (std::is_same_v<T, ContentSizeFitter>) return uikind::ContentSizeFitter;
  if constexpr (std::is_same_v<T, Text>) return uikind::Text;
}

// The first enabled component of T's kind; the solver notes the layout components it read.
template <typename T>
T* liveOn(const Node* n, std::vector<const Component*>* read = nullptr) {
  constexpr KindBits kind = kindOf<T>();
  // Spares the component scan on nodes that carry no such kind. The static_cast below relies on
  // the bit being set only on components of type T.
  if (!n->hasKind(kind)) return nullptr;
  for (auto& c : n->components())
    if ((c->kinds() & kind) && !c->destroyed() && c->enabled()) {
      // Text is left out because settingsOf knows only the three layout kinds and would treat a
      // Text as a ContentSizeFitter.
      if (read && kind != uikind::Text) read->push_back(c.get());
      return static_cast<T*>(c.get());
    }
  return nullptr;
}

// What a node asks for along one axis. flexible is a weight for sharing surplus space, not a
// length.
struct Sizes {
  float min = 0, preferred = 0, flexible = 0;
};

// One axis of one pass. Preferred sizes are computed on demand, children first, and kept
// for the pass; a Text's height is read at the width the horizontal pass gave it.
class AxisSolver {
 public:
  AxisSolver(const TextMeasurer& measurer, int axis, std::vector<const Component*>* read = nullptr)
      : measurer_(measurer), axis_(axis), read_(read) {}

  // Measures a node by its group, else its Text, else its current rect, then applies the
  // LayoutElement overrides. Group sizes recurse back here for controlled children, so the cache
  // also keeps a node from being measured again at every level above it.
  Sizes sizes(Node* n) {
    if (auto it = cache_.find(n); it != cache_.end()) return it->second;
    Sizes s;
    if (auto* g = liveOn<LayoutGroup>(n, read_))
      s = groupSizes(n, *g);
    else if (auto* t = liveOn<Text>(n))
      s.preferred = at(t->preferredSize(measurer_), axis_);
    else
      s.preferred = at(n->size(), axis_);
    if (auto* e = liveOn<LayoutElement>(n, read_)) {
      float mn = axis_ == 0 ? e->minWidth : e->minHeight;
      float pref = axis_ == 0 ? e->preferredWidth : e->preferredHeight;
      float flex = axis_ == 0 ? e->flexibleWidth : e->flexibleHeight;
      // Zero is a real override; only negative values leave the measured size in place.
      if (mn >= 0) s.min = mn;
      if (pref >= 0) s.preferred = pref;
      if (flex >= 0) s.flexible = flex;
    }
    // A minimum raises the preferred size: a text 80 wide with minWidth 120 prefers 120.
    // placeChildren counts on preferred never being below min.
    s.preferred = std::max(s.preferred, s.min);
    cache_[n] = s;
    return s;
  }

  // Fitters first, children before parents, so a group reads fitted children...
  void fit(Node* n) {
    // Inactive nodes and branches without a fitter are cut off here, so nothing below them is
    // visited.
    if (!n->activeInHierarchy() || !n->subtreeMayHave(uikind::ContentSizeFitter)) return;
    for (size_t i = 0; i < n->childCount(); ++i) fit(n->child(i));
    if (auto* f = liveOn<ContentSizeFitter>(n, read_); f && (axis_ == 0 ? f->horizontalFit : f->verticalFit) == FitMode::Preferred) {
      Vec2 size = n->size();
      // Only this axis of the size changes; the other keeps what it had, which in the y pass is
      // the width from the x pass.
      at(size, axis_) = sizes(n).preferred;
      n->setSize(size);
    }
  }

  // ...then groups place their children, parents before children.
  void place(Node* n) {
    if (!n->activeInHierarchy() || !n->subtreeMayHave(uikind::LayoutGroup)) return;
    // The node's children are placed before the descent because a nested group divides the size
    // its parent has just given it.
    if (auto* g = liveOn<LayoutGroup>(n, read_)) placeChildren(n, *g);
    for (size_t i = 0; i < n->childCount(); ++i) place(n->child(i));
  }

 private:
  // True for a horizontal group in the x pass and a vertical one in the y pass; otherwise the
  // group works across its line of children.
  bool mainAxis(const LayoutGroup& g) const { return g.isVertical() == (axis_ == 1); }
  bool controls(const LayoutGroup& g) const { return axis_ == 0 ? g.controlChildWidth : g.controlChildHeight; }
  bool expands(const LayoutGroup& g) const { return axis_ == 0 ? g.childForceExpandWidth : g.childForceExpandHeight; }
  float paddingTotal(const LayoutGroup& g) const {
    return axis_ == 0 ? g.padding.left + g.padding.right : g.padding.top + g.padding.bottom;
  }
  float paddingStart(const LayoutGroup& g) const { return axis_ == 0 ? g.padding.left : g.padding.top; }
  float alignment(const LayoutGroup& g) const { return at(alignmentFactors(g.childAlignment), axis_); }

  // The children a group arranges. An ignored child's LayoutElement is still noted by liveOn, so
  // turning ignoreLayout off again is seen as a change.
  std::vector<Node*> children(const Node* n) const {
    std::vector<Node*> out;
    for (size_t i = 0; i < n->childCount(); ++i) {
      Node* c = n->child(i);
      if (!c->activeSelf()) continue;
      if (auto* e = liveOn<LayoutElement>(c, read_); e && e->ignoreLayout) continue;
      out.push_back(c);
    }
    return out;
  }

  // Without control of this axis the child counts at its current rect size, and its Text, group
  // and LayoutElement sizes are not consulted. Forced expansion raises the weight to at least 1
  // and keeps a larger one.
  Sizes childSizes(Node* c, const LayoutGroup& g) {
    Sizes s;
    if (controls(g)) {
      s = sizes(c);
    } else {
      s.min = s.preferred = at(c->size(), axis_);
    }
    if (expands(g)) s.flexible = std::max(s.flexible, 1.f);
    return s;
  }

  // Along the main axis children add up; across it the largest one decides. Two children
  // preferring 50 and 30 with spacing 10 and 20 of padding in all give 110 along the line and 70
  // across it. With no children only the padding remains.
  Sizes groupSizes(Node* n, const LayoutGroup& g) {
    float pad = paddingTotal(g);
    Sizes total{pad, pad, 0};
    bool main = mainAxis(g);
    std::vector<Node*> kids = children(n);
    for (Node* c : kids) {
      Sizes s = childSizes(c, g);
      if (main) {
        total.min += s.min + g.spacing;
        total.preferred += s.preferred + g.spacing;
        total.flexible += s.flexible;
      } else {
        total.min = std::max(total.min, s.min + pad);
        total.preferred = std::max(total.preferred, s.preferred + pad);
        total.flexible = std::max(total.flexible, s.flexible);
      }
    }
    // The loop adds a spacing after each child, so the one after the last is taken off again.
    if (main && !kids.empty()) {
      total.min -= g.spacing;
      total.preferred -= g.spacing;
    }
    total.preferred = std::max(total.min, total.preferred);
    return total;
  }

  // Anchors the child to the left (x) or top (y) edge, `inset` in from it.
  void setAlongAxis(Node* c, float inset, float size) {
    Vec2 amin = c->anchorMin(), amax = c->anchorMax();
    // With both anchors on the same edge the parent's size no longer stretches the child, and
    // sizeDelta becomes its size.
    at(amin, axis_) = at(amax, axis_) = axis_ == 0 ? 0.f : 1.f;
    c->setAnchors(amin, amax);
    Vec2 sd = c->sizeDelta();
    at(sd, axis_) = size;
    c->setSizeDelta(sd);
    Vec2 pos = c->anchoredPosition();
    // The anchored position is that of the pivot, and y points up. With inset 10, size 40 and a
    // centred pivot this gives 30 for x and -30 for y.
    at(pos, axis_) = axis_ == 0 ? inset + size * c->pivot().x : -inset - size * (1 - c->pivot().y);
    c->setAnchoredPosition(pos);
  }

  // Splits the space left after padding by the alignment factor: size 200, required 100, padding
  // 10 on both sides and factor 0.5 start at 10 + 80 * 0.5 = 50. Here required excludes the
  // padding. If the content is too big the leftover is negative and any factor above 0 moves the
  // start back.
  float startOffset(const LayoutGroup& g, float size, float required) {
    return paddingStart(g) + (size - required - paddingTotal(g)) * alignment(g);
  }

  void placeChildren(Node* n, const LayoutGroup& g) {
    float size = at(n->size(), axis_);
    bool control = controls(g);
    std::vector<Node*> kids = children(n);
    if (!mainAxis(g)) {
      float inner = size - paddingTotal(g);
      for (Node* c : kids) {
        Sizes s = childSizes(c, g);
        // Across the line each child is fitted on its own: a flexible one fills the inner space,
        // another stops at its preferred size, and neither goes below its minimum. The inner max
        // keeps the upper bound from falling under the lower one, which std::clamp requires.
        float required = std::clamp(inner, s.min, std::max(s.min, s.flexible > 0 ? size : s.preferred));
        float start = startOffset(g, size, required);
        float own = at(c->size(), axis_);
        if (control)
          setAlongAxis(c, start, required);
        else
          setAlongAxis(c, start + (required - own) * alignment(g), own);
      }
      return;
    }
    // Reading the totals first caches the wishes of controlled children, so resizing one in the
    // loop below cannot alter the numbers being shared out.
    Sizes total = groupSizes(n, g);
    float pos = paddingStart(g);
    float perFlexible = 0;
    float surplus = size - total.preferred;
    // Surplus space goes to flexible children by weight: 100 left over with weights 1 and 3 gives
    // 25 and 75. If no child is flexible, the whole row is shifted by the alignment instead; the
    // padding is subtracted because startOffset adds it itself.
    if (surplus > 0) {
      if (total.flexible == 0)
        pos = startOffset(g, size, total.preferred - paddingTotal(g));
      else
        perFlexible = surplus / total.flexible;
    }
    float lerp = 0;
    // Between the minimum and preferred totals all children shrink by the same fraction: totals of
    // 100 and 200 in a size of 150 put each halfway. Below the minimum the factor stops at 0 and
    // the row overflows. Equal totals skip the division by zero.
    if (total.min != total.preferred) lerp = std::clamp((size - total.min) / (total.preferred - total.min), 0.f, 1.f);
    for (Node* c : kids) {
      Sizes s = childSizes(c, g);
      float childSize = s.min + (s.preferred - s.min) * lerp + s.flexible * perFlexible;
      float own = at(c->size(), axis_);
      if (control)
        setAlongAxis(c, pos, childSize);
      else
        setAlongAxis(c, pos + (childSize - own) * alignment(g), own);
      // Advances by the slot, not by the child's own size, so uncontrolled children are spread
      // over the group too.
      pos += childSize + g.spacing;
    }
  }

  const TextMeasurer& measurer_;
  int axis_;
  std::vector<const Component*>* read_;
  // Holds values for one axis only and is never cleared, so a solver must not be reused for
  // another axis or a later pass.
  std::unordered_map<const Node*, Sizes> cache_;
};

void layoutSubtree(Node* root, const TextMeasurer& measurer) {
  for (int axis = 0; axis < 2; ++axis) {
    AxisSolver solver(measurer, axis);
    solver.fit(root);
    solver.place(root);
  }
}

// Fits all roots before placing any. If read is given, it collects the components from both axes,
// with repeats.
void layoutWorld(World& world, const TextMeasurer& measurer, std::vector<const Component*>* read) {
  std::vector<Node*> roots;
  for (auto& r : world.roots())
    if (r->subtreeMayHave(uikind::LayoutGroup | uikind::ContentSizeFitter)) roots.push_back(r.get());
  for (int axis = 0; axis < 2 && !roots.empty(); ++axis) {
    AxisSolver solver(measurer, axis, read);
    for (Node* r : roots) solver.fit(r);
    for (Node* r : roots) solver.place(r);
  }
}

// What a layout component contributes, to tell a changed field from an unchanged one.
std::array<float, 10> settingsOf(const Component* c) {
  // Slots a kind does not fill stay zero, so arrays of the same kind compare directly.
  if (c->kinds() & uikind::LayoutGroup) {
    auto* g = static_cast<const LayoutGroup*>(c);
    // The two control flags share one slot as 0 to 3 (width 1, height 2), which lets a group's
    // settings fit in ten floats.
    return {g->padding.left, g->padding.right, g->padding.top, g->padding.bottom, g->spacing,
            float(g->childAlignment), float(g->isVertical()),
            float(g->controlChildWidth | g->controlChildHeight << 1), float(g->childForceExpandWidth),
            float(g->childForceExpandHeight)};
  }
  if (c->kinds() & uikind::LayoutElement) {
    auto* e = static_cast<const LayoutElement*>(c);
    return {e->minWidth, e->minHeight, e->preferredWidth, e->preferredHeight, e->flexibleWidth, e->flexibleHeight,
            float(e->ignoreLayout)};
  }
  // Whatever is neither a group nor an element is taken for a fitter, so callers may pass only the
  // three layout kinds.
  auto* f = static_cast<const ContentSizeFitter*>(c);
  return {float(f->horizontalFit), float(f->verticalFit)};
}

}  // namespace

void layoutPass(World& world) { layoutWorld(world, textMeasurer(world), nullptr); }

void LayoutKeeper::run(World& world) {
  const TextMeasurer& measurer = textMeasurer(world);
  // The version is compared before any noted pointer is followed; the loop below does not run once
  // same is false.
  bool same = laidOut_ && world.shapeVersion() == version_ && &measurer == measurer_;
  // An unchanged version means nothing was destroyed either, so the noted components are alive.
  for (size_t i = 0; same && i < read_.size(); ++i) same = settingsOf(read_[i]) == settings_[i];
  if (same) return;
  uint64_t before = world.shapeVersion();
  read_.clear();
  layoutWorld(world, measurer, &read_);
  // One component can be read several times in both passes; removing repeats keeps the per-frame
  // comparison short.
  std::sort(read_.begin(), read_.end());
  read_.erase(std::unique(read_.begin(), read_.end()), read_.end());
  settings_.resize(read_.size());
  // settings_ runs parallel to read_, index for index, so it is filled only after the sort.
  for (size_t i = 0; i < read_.size(); ++i) settings_[i] = settingsOf(read_[i]);
  // What this pass moved counts as a change, so the next frame runs once more, as the
  // every-frame pass would: a layout that depends on its own result settles the same way.
  version_ = before;
  measurer_ = &measurer;
  laidOut_ = true;
}

void rebuildLayoutNow(Node* root) {
  if (root) layoutSubtree(root, textMeasurer(root->world()));
}

// Moves nothing. The height is therefore measured at the node's current width, not at the
// preferred width returned beside it. The node must not be null.
Vec2 preferredLayoutSize(Node* node) {
  const TextMeasurer& m = textMeasurer(node->world());
  return {AxisSolver(m, 0).sizes(node).preferred, AxisSolver(m, 1).sizes(node).preferred};
}

}  // namespace eng
