#pragma once
#include <vector>

#include "engine/base/math.h"
#include "engine/scene/component.h"
#include "engine/ui/effect.h"
#include "engine/ui/ui_context.h"

namespace farm {

// A sliced bar image that fills horizontally up to its fillAmount while its end caps keep their
// shape: three quads (left cap, stretched middle, right cap) replace the nine-slice mesh. Below
// the caps' share of the width both caps shrink together and the middle vanishes. Put it on a
// node whose Image is of the sliced type; other images draw as usual.
class ImageExt final : public eng::Component, public eng::GraphicEffect {
 public:
  // The quads' left edges and texture columns, from the rect's left edge: x[0..3], u[0..3].
  struct Strip {
    float x[4] = {0, 0, 0, 0};
    float u[4] = {0, 0, 0, 0};
  };
  // `width` × `height`: the rect; `border`, `spritePixels`: the sprite's nine-slice border and
  // size in pixels; `pixelsPerUnit`: sprite pixels per canvas unit (1 for this game's art).
  static Strip Compute(float width, float height, eng::Border border, eng::Vec2 spritePixels, float fillAmount,
                       float pixelsPerUnit = 1);

  ImageExt() : eng::Component(eng::uikind::Effect) {}
  bool modifyMesh(const eng::Graphic& graphic, const eng::Rect& rect, const eng::SpriteMeta& picture,
                  std::vector<eng::MeshQuad>& quads) const override;
};

}  // namespace farm
