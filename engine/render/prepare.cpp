#include "engine/render/prepare.h"

#include <cmath>
#include <map>
#include <string>

#include "engine/scene/world.h"
#include "engine/ui/image.h"

namespace eng {

size_t prepareWorldArt(const World& world, SpriteStore& sprites, float scale, Vec2 offset) {
  const float designHeight = world.designSize().y;
  auto toPixel = [&](Vec2 c) { return Vec2{offset.x + c.x * scale, offset.y + (designHeight - c.y) * scale}; };
  // Per sprite: the one size every image draws it at, or none when they differ or one cannot use
  // a picture of another size (sliced, filled, keeping its aspect, turned).
  struct Use {
    int w = 0, h = 0;
    bool single = true;
  };
  std::map<std::string, Use, std::less<>> uses;
  size_t bytes = 0;
  world.visit([&](Node& n) {
    for (Image* img : n.getComponents<Image>()) {
      if (img->sprite().empty() || !sprites.exists(img->sprite())) continue;
      auto meta = sprites.sprite(img->sprite());
      if (!meta) continue;
      Use& use = uses[img->sprite()];
      // The renderer redraws only simple pictures at their drawn size.
      if (img->type() != ImageType::Simple || !meta->border.isZero() || img->preserveAspect()) {
        use.single = false;
        if (img->type() != ImageType::Simple) continue;
      }
      Rect r = n.localRect();
      if (r.w <= 0 || r.h <= 0) continue;
      Vec2 ts = meta->pixelSize;
      if (img->preserveAspect() && ts.x > 0 && ts.y > 0) {
        float k = std::min(r.w / ts.x, r.h / ts.y);
        float w = ts.x * k, h = ts.y * k;
        r = {r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h};
      }
      // The same corners and rounding as the renderer's sized pictures.
      Vec2 bl = toPixel(n.localToWorld({r.x, r.y})), tl = toPixel(n.localToWorld({r.x, r.y + r.h})),
           tr = toPixel(n.localToWorld({r.x + r.w, r.y + r.h}));
      if (std::fabs(tl.x - bl.x) > 1e-3f || std::fabs(tl.y - tr.y) > 1e-3f) {  // turned
        use.single = false;
        continue;
      }
      int w = int(std::lround(tr.x) - std::lround(tl.x)), h = int(std::lround(bl.y) - std::lround(tl.y));
      if (use.w == 0) {
        use.w = w;
        use.h = h;
      } else if (use.w != w || use.h != h) {
        use.single = false;
      }
      if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || (w == int(ts.x) && h == int(ts.y))) {
        use.single = false;
        continue;
      }
      if (sprites.prepareAt(img->sprite(), w, h, false, n.activeInHierarchy())) bytes += size_t(w) * h * 4;
    }
  });
  for (auto& [name, use] : uses)
    if (use.single && use.w > 0) sprites.drawAt(name, use.w, use.h);
  return bytes;
}

}  // namespace eng
