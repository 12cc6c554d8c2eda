#include "engine/ui/graphic.h"

#include <algorithm>

#include "engine/scene/fields.h"
#include "engine/scene/world.h"

namespace eng {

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

namespace {

struct Batch {
  int order;
  std::vector<DrawItem> items;
};

struct DrawWalk {
  std::vector<Batch> batches;

  void walk(Node& n, int batch, float parentAlpha, bool clipped, Rect clip) {
    if (!n.activeInHierarchy()) return;
    float alpha = parentAlpha * n.groupAlpha();
    if (auto* canvas = n.getComponent<Canvas>()) {
      if (!canvas->enabled()) return;
      if (batch < 0 || canvas->overrideSorting()) {
        batches.push_back({canvas->sortingOrder(), {}});
        batch = static_cast<int>(batches.size()) - 1;
      }
    }
    bool hideOwn = false;
    if (auto* mask = n.getComponent<Mask>(); mask && mask->enabled()) {
      Rect r = n.worldRect();
      clip = clipped ? clip.intersect(r) : r;
      clipped = true;
      hideOwn = !mask->showMaskGraphic();
    }
    if (batch >= 0) {
      for (Graphic* g : n.getComponents<Graphic>()) {
        if (!g->enabled()) continue;
        DrawItem item;
        item.node = &n;
        item.graphic = g;
        Color c = g->color(), t = g->tint();
        item.color = {c.r * t.r, c.g * t.g, c.b * t.b, c.a * t.a * alpha};
        item.clipped = clipped;
        item.clip = clip;
        item.paint = !hideOwn;
        item.sortingOrder = batches[static_cast<size_t>(batch)].order;
        batches[static_cast<size_t>(batch)].items.push_back(item);
      }
    }
    for (size_t i = 0; i < n.childCount(); ++i) walk(*n.child(i), batch, alpha, clipped, clip);
  }
};

}  // namespace

std::vector<DrawItem> buildDrawList(const World& world) {
  DrawWalk w;
  for (auto& root : world.roots()) w.walk(*root, -1, 1, false, {});
  std::stable_sort(w.batches.begin(), w.batches.end(), [](const Batch& a, const Batch& b) { return a.order < b.order; });
  std::vector<DrawItem> out;
  for (auto& b : w.batches) out.insert(out.end(), b.items.begin(), b.items.end());
  return out;
}

}  // namespace eng
