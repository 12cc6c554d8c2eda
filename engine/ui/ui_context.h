#pragma once
#include <optional>
#include <string_view>

#include "engine/base/math.h"

namespace eng {

class World;

// Left, bottom, right, top insets in pixels (nine-slice).
struct Border {
  float left = 0, bottom = 0, right = 0, top = 0;
  bool isZero() const { return left == 0 && bottom == 0 && right == 0 && top == 0; }
  friend bool operator==(const Border&, const Border&) = default;
};

struct SpriteMeta {
  Vec2 pixelSize;
  Border border;
  Vec2 pivot{0.5f, 0.5f};
};

// Sprite facts by name, answered by the asset layer.
class SpriteInfo {
 public:
  virtual ~SpriteInfo() = default;
  virtual std::optional<SpriteMeta> sprite(std::string_view name) = 0;
};

// Glyph metrics of the UI font, answered by the renderer.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual float advance(char32_t codePoint, float fontSize) const = 0;
  virtual float lineHeight(float fontSize) const = 0;
};

// Used until a renderer installs real metrics: CJK and full-width code points advance by the
// font size, everything else by 0.55 of it; lines are 1.2 font sizes high.
class ApproxTextMeasurer : public TextMeasurer {
 public:
  float advance(char32_t codePoint, float fontSize) const override;
  float lineHeight(float fontSize) const override { return 1.2f * fontSize; }
  static bool isWide(char32_t codePoint);
};

// The UI's slots for host-provided services. The host owns it and the services it points at,
// and installs it in the World; both must outlive the world's UI.
class UiContext {
 public:
  void setTextMeasurer(const TextMeasurer* measurer) { measurer_ = measurer; }
  void setSpriteInfo(SpriteInfo* sprites) { sprites_ = sprites; }
  const TextMeasurer& textMeasurer() const { return measurer_ ? *measurer_ : fallback_; }
  SpriteInfo* spriteInfo() const { return sprites_; }

 private:
  ApproxTextMeasurer fallback_;
  const TextMeasurer* measurer_ = nullptr;
  SpriteInfo* sprites_ = nullptr;
};

// The context installed in the world, or nullptr.
UiContext* uiContext(const World& world);
// The installed measurer, or the approximate one.
const TextMeasurer& textMeasurer(const World& world);

}  // namespace eng
