/*
 * Loads an Image's fields and, through the sprite lookup of the world's UiContext, finds the
 * sprite's border and pixel size, falling back to the stored border or to no change when the
 * lookup has nothing.
 */
#include "engine/ui/image.h"

#include <cmath>

#include "engine/scene/fields.h"
#include "engine/scene/world.h"

namespace eng {

Status Image::load(Fields& fields) {
  loadGraphic(fields);
  fields.asset("sprite", "sprite", sprite_);
  fields.getEnum("type", type_, {{"simple", ImageType::Simple}, {"sliced", ImageType::Sliced}, {"filled", ImageType::Filled}});
  fields.getEnum("fillMethod", fillMethod_,
                 {{"horizontal", FillMethod::Horizontal}, {"vertical", FillMethod::Vertical}, {"radial360", FillMethod::Radial360}});
  fields.get("fillOrigin", fillOrigin_);
  float amount = fillAmount_;
  fields.get("fillAmount", amount);
  // Goes through the setter so a scene value is clamped like one set by code: 1.5 is stored as 1.
  setFillAmount(amount);
  fields.get("preserveAspect", preserveAspect_);
  if (fields.has("border")) {
    std::vector<float> b;
    fields.get("border", b);
    // A wrong count is recorded on fields and leaves border_ as it was.
    if (b.size() != 4)
      fields.fail("field 'border': expected [left, bottom, right, top]");
    else
      border_ = {b[0], b[1], b[2], b[3]};
  }
  return {};
}

void Image::setFillAmount(float amount) {
  change(fillAmount_, std::isnan(amount) ? 0.f : std::fmin(1.f, std::fmax(0.f, amount)));
}

Border Image::effectiveBorder() const {
  // A sprite whose border is all zero counts as having none, so border_ applies.
  if (UiContext* ctx = uiContext(world()); ctx && ctx->spriteInfo() && !sprite_.empty())
    if (auto meta = ctx->spriteInfo()->sprite(sprite_); meta && !meta->border.isZero()) return meta->border;
  return border_;
}

bool Image::setNativeSize() {
  UiContext* ctx = uiContext(world());
  if (sprite_.empty() || !ctx || !ctx->spriteInfo()) return false;
  auto meta = ctx->spriteInfo()->sprite(sprite_);
  if (!meta) return false;
  node()->setSize(meta->pixelSize);
  return true;
}

}  // namespace eng
