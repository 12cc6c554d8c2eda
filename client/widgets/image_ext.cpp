/*
 * Works out where a partly filled sliced bar is cut and emits the result as mesh quads. modifyMesh
 * vets the graphic, then passes its rect, border and fill to Compute; neighbouring entries of the
 * returned x and u arrays become the left and right edges of each quad.
 */
#include "client/widgets/image_ext.h"

#include "engine/scene/node.h"
#include "engine/ui/image.h"

namespace farm {

ImageExt::Strip ImageExt::Compute(float width, float height, eng::Border border, eng::Vec2 spritePixels,
                                  float fillAmount, float pixelsPerUnit) {
  Strip s;
  float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 1;
  float left = border.left / ppu, right = border.right / ppu, bottom = border.bottom / ppu, top = border.top / ppu;
  // Borders wider than the rect shrink by a common factor: caps of 30 and 10 in a width of 20
  // become 15 and 5.
  if (left + right > width && left + right > 0) {
    float k = width / (left + right);
    left *= k;
    right *= k;
  }
  if (bottom + top > height && bottom + top > 0) {
    float k = height / (bottom + top);
    bottom *= k;
    top *= k;
  }
  float capRatio = width > 0 ? (left + right) / width : 0;
  // With width 100 and caps of 20 each, capRatio is 0.4: fill 0.5 gives x = 0, 20, 30, 50, while
  // fill 0.2 gives 0, 10, 10, 20.
  if (fillAmount < capRatio) {
    float h = fillAmount * 0.5f * width;
    s.x[1] = s.x[2] = h;
    s.x[3] = 2 * h;
  } else {
    s.x[1] = left;
    s.x[2] = width * fillAmount - right;
    s.x[3] = s.x[2] + right;
  }
  float px = spritePixels.x > 0 ? spritePixels.x : 1;
  s.u[3] = 1;  // each sprite is its own texture: the outer right edge is u 1
  if (capRatio > fillAmount) {
    s.u[1] = fillAmount * width * 0.5f / px;
    s.u[2] = 1 - s.u[1];
  } else {
    s.u[1] = border.left / px;
    s.u[2] = 1 - border.right / px;
  }
  return s;
}

bool ImageExt::modifyMesh(const eng::Graphic& graphic, const eng::Rect& r, const eng::SpriteMeta& picture,
                          std::vector<eng::MeshQuad>& quads) const {
  // The kind bit has to be tested before the static_cast, which performs no check of its own.
  if (!(graphic.kinds() & eng::uikind::Image)) return false;
  const auto& img = static_cast<const eng::Image&>(graphic);
  if (img.sprite().empty() || img.type() != eng::ImageType::Sliced) return false;
  Strip s = Compute(r.w, r.h, img.effectiveBorder(), picture.pixelSize, img.fillAmount());
  quads.clear();
  for (int i = 0; i < 3; ++i) {
    float x0 = r.x + s.x[i], x1 = r.x + s.x[i + 1];
    // Lower-left, upper-left, upper-right, lower-right; v runs from the picture's bottom (1) up.
    quads.push_back({{{x0, r.y}, {x0, r.y + r.h}, {x1, r.y + r.h}, {x1, r.y}},
                     {{s.u[i], 1}, {s.u[i], 0}, {s.u[i + 1], 0}, {s.u[i + 1], 1}}});
  }
  return true;
}

}  // namespace farm
