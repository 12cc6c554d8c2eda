#pragma once
#include <string>

#include "engine/ui/graphic.h"
#include "engine/ui/ui_context.h"

namespace eng {

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

// A sprite over the node's rect; an empty sprite name draws nothing (it still takes hits).
class Image final : public Graphic {
 public:
  Image() : Graphic(true, uikind::Image) {}
  Status load(Fields& fields) override;

  const std::string& sprite() const { return sprite_; }
  void setSprite(std::string name) { change(sprite_, std::move(name)); }
  ImageType type() const { return type_; }
  void setType(ImageType t) { change(type_, t); }
  FillMethod fillMethod() const { return fillMethod_; }
  void setFillMethod(FillMethod m) { change(fillMethod_, m); }
  // 0 = from the left (horizontal) or the bottom (vertical).
  int fillOrigin() const { return fillOrigin_; }
  void setFillOrigin(int o) { change(fillOrigin_, o); }
  float fillAmount() const { return fillAmount_; }
  void setFillAmount(float amount);  // clamped to 0..1; NaN reads as 0
  bool preserveAspect() const { return preserveAspect_; }
  void setPreserveAspect(bool on) { change(preserveAspect_, on); }
  // The nine-slice border used when the sprite has none of its own.
  Border border() const { return border_; }
  void setBorder(Border b) { change(border_, b); }
  // The sprite's own border when it has one, else border().
  Border effectiveBorder() const;
  // Sets the rect to the sprite's pixel size. False (and no change) without a sprite, a
  // sprite lookup or a known sprite.
  bool setNativeSize();

 private:
  template <typename T, typename V>
  void change(T& field, V&& value) {
    if (field == value) return;
    field = std::forward<V>(value);
    lookChanged();
  }
  std::string sprite_;
  ImageType type_ = ImageType::Simple;
  FillMethod fillMethod_ = FillMethod::Horizontal;
  int fillOrigin_ = 0;
  float fillAmount_ = 1;
  bool preserveAspect_ = false;
  Border border_;
};

}  // namespace eng
