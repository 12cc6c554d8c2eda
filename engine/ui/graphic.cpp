/*
 * Flattens the node tree into paint order, and finds the node under a point by searching that
 * order backwards. DrawList::build() walks the active nodes, carrying alpha, clip, world matrix
 * and size down to the children, and groups the resulting items into batches sorted by canvas
 * order. HitTester first collects the canvases that start a layer, then searches the layers from
 * the last drawn to the first. Both walks apply the same rules for disabled canvases, override
 * sorting and masks; a change to one needs the same change in the other, or hits stop matching the
 * picture.
 */
#include "engine/ui/graphic.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/scene/fields.h"
#include "engine/scene/world.h"

namespace eng {

// Reads the enum value as a cell of a 3 by 3 grid, row by row, so the order of Alignment's values
// matters: 5 is column 2, row 1 and gives {1, 0.5}.
Vec2 alignmentFactors(Alignment a) {
  int i = static_cast<int>(a);
  return {(i % 3) * 0.5f, (i / 3) * 0.5f};
}

void getAlignment(Fields& fields, const char* key, Alignment& out) {
  fields.getEnum(key, out,
                 {{"upperLeft", Alignment::UpperLeft},
                  {"upperCenter", Alignment::UpperCenter},
                  {"upperRight", Alignment::UpperRight},
                  {"middleLeft", Alignment::MiddleLeft},
                  {"middleCenter", Alignment::MiddleCenter},
                  {"middleRight", Alignment::MiddleRight},
                  {"lowerLeft", Alignment::LowerLeft},
                  {"lowerCenter", Alignment::LowerCenter},
                  {"lowerRight", Alignment::LowerRight}});
}

namespace {
// Draw serials are handed out once per process, so a graphic made where a destroyed one lived
// is never taken for it.
std::atomic<uint64_t> nextDrawSerial{1};
}  // namespace

// The Graphic bit is added to whatever kinds a subclass passes; the walks below rely on it to find
// graphics and to static_cast to them.
Graphic::Graphic(bool raycastTarget, KindBits kind)
    : Component(uikind::Graphic | kind), serial_(nextDrawSerial++), raycastTarget_(raycastTarget) {}

void Graphic::loadGraphic(Fields& fields) {
  fields.get("color", color_);
  fields.get("raycastTarget", raycastTarget_);
}

Status Canvas::load(Fields& fields) {
  fields.get("sortingOrder", sortingOrder_);
  fields.get("overrideSorting", overrideSorting_);
  return {};
}

Status Mask::load(Fields& fields) {
  fields.get("showMaskGraphic", showMaskGraphic_);
  return {};
}

namespace {

// The point in a node's local space; false when the node is scaled to nothing.
bool toLocal(const Node::Affine& m, Vec2 p, Vec2& out) {
  float det = m.a * m.d - m.b * m.c;
  // Written as a negated >= so that a NaN determinant is refused too.
  if (!(std::fabs(det) >= 1e-12f)) return false;
  float x = p.x - m.tx, y = p.y - m.ty;
  out = {(m.d * x - m.c * y) / det, (-m.b * x + m.a * y) / det};
  return true;
}

// The upright box around the four transformed corners. For a rotated rect it is larger than the
// rect: 100 x 100 turned by 45 degrees gives about 141 x 141, and a rotated mask clips to that
// box.
Rect boundsOf(const Node::Affine& m, const Rect& r) {
  Vec2 c[4] = {m.apply({r.x, r.y}), m.apply({r.x, r.y + r.h}), m.apply({r.x + r.w, r.y + r.h}), m.apply({r.x + r.w, r.y})};
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (auto& p : c) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

// The rect is relative to the pivot: size 200 x 100 with pivot (0.5, 0) starts at (-100, 0).
Rect rectOf(const Node& n, Vec2 size) { return {-size.x * n.pivot().x, -size.y * n.pivot().y, size.x, size.y}; }

}  // namespace

struct DrawList::Walk {
  DrawList& list;

  // A batch of -1 means no canvas has been met yet, and clip has a meaning only while clipped is
  // true.
  void walk(const Node& n, int batch, float parentAlpha, bool clipped, Rect clip, const Node::Affine& parentWorld,
            Vec2 parentSize) {
    if (!n.activeInHierarchy()) return;
    // Nothing is drawn outside a canvas, nor where no graphic was ever attached.
    if (!n.subtreeMayHave(batch < 0 ? uikind::Canvas : uikind::Graphic | uikind::Canvas)) return;
    float alpha = parentAlpha * n.groupAlpha();
    Node::Affine world = n.worldMatrixUnder(parentWorld, parentSize);
    Vec2 size = n.sizeUnder(parentSize);
    if (auto* canvas = n.componentOfKind<Canvas>(uikind::Canvas)) {
      // Leaves out the whole subtree, nested canvases included.
      if (!canvas->enabled()) return;
      // A nested canvas without overrideSorting stays in the batch of the canvas above, and its
      // own sorting order is not used.
      if (batch < 0 || canvas->overrideSorting()) {
        list.batchOrder_.push_back(canvas->sortingOrder());
        batch = static_cast<int>(list.batchOrder_.size()) - 1;
      }
    }
    bool hideOwn = false;
    if (auto* mask = n.componentOfKind<Mask>(uikind::Mask); mask && mask->enabled()) {
      Rect r = boundsOf(world, rectOf(n, size));
      // Nested masks intersect. This comes before the node's own items are made, so a mask clips
      // its own graphic as well as its children.
      clip = clipped ? clip.intersect(r) : r;
      clipped = true;
      hideOwn = !mask->showMaskGraphic();
    }
    if (batch >= 0 && n.hasKind(uikind::Graphic)) {
      for (auto& c : n.components()) {
        if (!(c->kinds() & uikind::Graphic) || c->destroyed() || !c->enabled()) continue;
        auto* g = static_cast<Graphic*>(c.get());
        DrawItem item;
        item.node = const_cast<Node*>(&n);
        item.graphic = g;
        item.world = world;
        item.size = size;
        Color col = g->color(), t = g->tint();
        item.color = {col.r * t.r, col.g * t.g, col.b * t.b, col.a * t.a * alpha};
        item.clipped = clipped;
        item.clip = clip;
        // The graphic of a hidden mask stays in the list, only marked as not to be painted.
        item.paint = !hideOwn;
        item.sortingOrder = list.batchOrder_[static_cast<size_t>(batch)];
        list.walked_.push_back(item);
        list.batchOfItem_.push_back(batch);
      }
    }
    // Children come after the node's own graphics and so lie on top of them.
    for (size_t i = 0; i < n.childCount(); ++i) walk(*n.child(i), batch, alpha, clipped, clip, world, size);
  }
};

// The result refers to a member that the next build() refills.
const std::vector<DrawItem>& DrawList::build(const World& world) {
  walked_.clear();
  batchOfItem_.clear();
  batchOrder_.clear();
  Walk w{*this};
  for (auto& root : world.roots()) w.walk(*root, -1, 1, false, {}, root->rootParent(), world.designSize());
  // Batches by sorting order, equal orders in walk order; items keep walk order in a batch.
  size_t batches = batchOrder_.size();
  sortedBatches_.resize(batches);
  for (size_t b = 0; b < batches; ++b) sortedBatches_[b] = int(b);
  std::stable_sort(sortedBatches_.begin(), sortedBatches_.end(),
                   [&](int a, int b) { return batchOrder_[size_t(a)] < batchOrder_[size_t(b)]; });
  // batchStart_ first holds item counts, then start positions. If batch 0 has 3 items and order 5,
  // and batch 1 has 2 items and order 1, batch 1 starts at 0 and batch 0 at 2.
  batchStart_.assign(batches, 0);
  for (int b : batchOfItem_) ++batchStart_[size_t(b)];
  int at = 0;
  for (int b : sortedBatches_) {
    int count = batchStart_[size_t(b)];
    batchStart_[size_t(b)] = at;
    at += count;
  }
  // Most frames have their batches in walk order already: no reordering then.
  bool inOrder = true;
  // Equal starts mean the same batch here, as a batch with items pushes the next start further.
  // Items can step back to an earlier batch when a canvas goes on after an overriding child.
  for (size_t i = 1; i < batchOfItem_.size() && inOrder; ++i)
    inOrder = batchStart_[size_t(batchOfItem_[i - 1])] <= batchStart_[size_t(batchOfItem_[i])];
  if (inOrder) {
    items_.swap(walked_);
    return items_;
  }
  items_.resize(walked_.size());
  // Each start moves on as its batch fills, which keeps walk order within the batch but uses the
  // starts up; the order check has to come before this.
  for (size_t i = 0; i < walked_.size(); ++i) items_[size_t(batchStart_[size_t(batchOfItem_[i])]++)] = walked_[i];
  return items_;
}


// Tests this node's rect alone; masks and canvas layers are left to HitTester.
bool Graphic::hitTest(Vec2 canvasPoint) const {
  Vec2 local;
  return toLocal(node()->worldMatrix(), canvasPoint, local) && node()->localRect().contains(local);
}

void HitTester::collect(const Node& n, bool inLayer, const Frame& parent) {
  if (!n.activeInHierarchy() || !n.subtreeMayHave(uikind::Canvas)) return;
  if (auto* canvas = n.componentOfKind<Canvas>(uikind::Canvas)) {
    if (!canvas->enabled()) return;
    // Stores the parent's frame, not the node's own, because walk() applies the layer root's
    // matrix and mask itself.
    if (!inLayer || canvas->overrideSorting()) layers_.push_back({&n, canvas->sortingOrder(), parent});
    inLayer = true;
  }
  Frame own{n.worldMatrixUnder(parent.world, parent.size), n.sizeUnder(parent.size), parent.clipped, parent.clip};
  if (auto* mask = n.componentOfKind<Mask>(uikind::Mask); mask && mask->enabled()) {
    Rect r = boundsOf(own.world, rectOf(n, own.size));
    own.clip = own.clipped ? own.clip.intersect(r) : r;
    own.clipped = true;
  }
  for (size_t i = 0; i < n.childCount(); ++i) collect(*n.child(i), inLayer, own);
}

// The reverse of the draw walk: children last to first, then the node's own graphics.
Node* HitTester::walk(const Node& n, bool layerRoot, const Frame& parent) const {
  if (!n.activeInHierarchy() || !n.subtreeMayHave(uikind::Graphic | uikind::Canvas)) return nullptr;
  if (auto* canvas = n.componentOfKind<Canvas>(uikind::Canvas)) {
    if (!canvas->enabled()) return nullptr;
    // Skipped here because collect() has listed it separately; layerRoot keeps a layer's own root
    // from being turned away.
    if (!layerRoot && canvas->overrideSorting()) return nullptr;  // a layer of its own
  }
  Frame own{n.worldMatrixUnder(parent.world, parent.size), n.sizeUnder(parent.size), parent.clipped, parent.clip};
  if (auto* mask = n.componentOfKind<Mask>(uikind::Mask); mask && mask->enabled()) {
    Rect r = boundsOf(own.world, rectOf(n, own.size));
    own.clip = own.clipped ? own.clip.intersect(r) : r;
    own.clipped = true;
  }
  // Children are tried before this node's rect is tested, since they may reach outside it. The
  // clip they inherit still holds them to the masks above.
  for (size_t i = n.childCount(); i-- > 0;)
    if (Node* hit = walk(*n.child(i), false, own)) return hit;
  if (!n.hasKind(uikind::Graphic) || (own.clipped && !own.clip.contains(point_))) return nullptr;
  Vec2 local;
  if (!toLocal(own.world, point_, local) || !rectOf(n, own.size).contains(local)) return nullptr;
  // Colour, alpha and showMaskGraphic play no part in this check, so a hidden mask graphic can
  // still take the hit.
  for (const auto& c : n.components())
    if ((c->kinds() & uikind::Graphic) && !c->destroyed() && c->enabled() && static_cast<const Graphic*>(c.get())->raycastTarget())
      return const_cast<Node*>(&n);
  return nullptr;
}

Node* HitTester::hit(const World& world, Vec2 point) {
  point_ = point;
  layers_.clear();
  for (auto& root : world.roots())
    collect(*root, false, {root->rootParent(), world.designSize(), false, {}});
  // Layers by sorting order, equal orders in tree order; the last drawn is tried first.
  std::stable_sort(layers_.begin(), layers_.end(), [](const Layer& a, const Layer& b) { return a.order < b.order; });
  // The first layer with a hit ends the search, so layers drawn beneath it are not tried.
  for (size_t i = layers_.size(); i-- > 0;)
    if (Node* hit = walk(*layers_[i].root, true, layers_[i].parent)) return hit;
  return nullptr;
}

// Returns the items by value, since the DrawList that built them ends with this call.
std::vector<DrawItem> buildDrawList(const World& world) {
  DrawList list;
  list.build(world);
  return list.items();
}

}  // namespace eng
