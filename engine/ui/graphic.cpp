/*
 * Flattens the node trees into one list of draw items in paint order. A depth-first walk lists a
 * node's graphics before its children's and passes batch, alpha and clip down by value, so
 * siblings never affect each other. DrawList::build() then groups the items by canvas batch with a
 * counting sort, reusing its buffers between calls.
 */
#include "engine/ui/graphic.h"

#include <algorithm>

#include "engine/scene/fields.h"
#include "engine/scene/world.h"

namespace eng {

Vec2 alignmentFactors(Alignment a) {
  int i = static_cast<int>(a);
  // Relies on the enum running row by row, three to a row: MiddleRight is 5, so x is (5 % 3) * 0.5
  // = 1 and y is (5 / 3) * 0.5 = 0.5.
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

bool Graphic::hitTest(Vec2 canvasPoint) const {
  return node()->localRect().contains(node()->worldToLocal(canvasPoint));
}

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

struct DrawList::Walk {
  DrawList& list;

  void walk(const Node& n, int batch, float parentAlpha, bool clipped, Rect clip) {
    if (!n.activeInHierarchy()) return;
    // Nothing is drawn outside a canvas, nor where no graphic was ever attached.
    if (!n.subtreeMayHave(batch < 0 ? uikind::Canvas : uikind::Graphic | uikind::Canvas)) return;
    float alpha = parentAlpha * n.groupAlpha();
    if (auto* canvas = n.componentOfKind<Canvas>(uikind::Canvas)) {
      // A disabled canvas drops its whole subtree, nested canvases with their own sorting
      // included.
      if (!canvas->enabled()) return;
      if (batch < 0 || canvas->overrideSorting()) {
        list.batchOrder_.push_back(canvas->sortingOrder());
        batch = static_cast<int>(list.batchOrder_.size()) - 1;
      }
    }
    bool hideOwn = false;
    if (auto* mask = n.componentOfKind<Mask>(uikind::Mask); mask && mask->enabled()) {
      Rect r = n.worldRect();
      // The first mask on a path takes its rect as it is, because the clip handed down from the
      // root is only a placeholder until clipped is set.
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
        Color col = g->color(), t = g->tint();
        item.color = {col.r * t.r, col.g * t.g, col.b * t.b, col.a * t.a * alpha};
        item.clipped = clipped;
        item.clip = clip;
        item.paint = !hideOwn;
        item.sortingOrder = list.batchOrder_[static_cast<size_t>(batch)];
        list.walked_.push_back(item);
        list.batchOfItem_.push_back(batch);
      }
    }
    for (size_t i = 0; i < n.childCount(); ++i) walk(*n.child(i), batch, alpha, clipped, clip);
  }
};

const std::vector<DrawItem>& DrawList::build(const World& world) {
  walked_.clear();
  batchOfItem_.clear();
  batchOrder_.clear();
  Walk w{*this};
  for (auto& root : world.roots()) w.walk(*root, -1, 1, false, {});
  // Batches by sorting order, equal orders in walk order; items keep walk order in a batch.
  size_t batches = batchOrder_.size();
  sortedBatches_.resize(batches);
  for (size_t b = 0; b < batches; ++b) sortedBatches_[b] = int(b);
  std::stable_sort(sortedBatches_.begin(), sortedBatches_.end(),
                   [&](int a, int b) { return batchOrder_[size_t(a)] < batchOrder_[size_t(b)]; });
  // batchStart_ first holds item counts, then each batch's first output index. With sorting orders
  // {5, 0} and counts {2, 3}, batch 1 is placed first, giving starts {3, 0}.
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
  // Starts that never decrease along the walk mean each batch is already contiguous and in its
  // sorted place. An empty batch may share a start with another, but no item refers to it.
  for (size_t i = 1; i < batchOfItem_.size() && inOrder; ++i)
    inOrder = batchStart_[size_t(batchOfItem_[i - 1])] <= batchStart_[size_t(batchOfItem_[i])];
  if (inOrder) {
    items_.swap(walked_);
    return items_;
  }
  items_.resize(walked_.size());
  // Each start doubles as a write cursor, advancing per item, which keeps walk order within a
  // batch.
  for (size_t i = 0; i < walked_.size(); ++i) items_[size_t(batchStart_[size_t(batchOfItem_[i])]++)] = walked_[i];
  return items_;
}

std::vector<DrawItem> buildDrawList(const World& world) {
  DrawList list;
  list.build(world);
  return list.items();
}

}  // namespace eng
