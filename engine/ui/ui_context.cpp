/*
 * Supplies approximate text metrics and looks up the world's UI services, falling back to those
 * metrics when no context is installed.
 */
#include "engine/ui/ui_context.h"

#include "engine/scene/world.h"

namespace eng {

bool ApproxTextMeasurer::isWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// At font size 20 a wide character advances by 20 and any other by 11.
float ApproxTextMeasurer::advance(char32_t c, float fontSize) const {
  return (isWide(c) ? 1.0f : 0.55f) * fontSize;
}

UiContext* uiContext(const World& world) { return world.service<UiContext>(); }

const TextMeasurer& textMeasurer(const World& world) {
  // Static because the function returns a reference that must outlive the call.
  static const ApproxTextMeasurer approx;
  UiContext* ctx = uiContext(world);
  return ctx ? ctx->textMeasurer() : approx;
}

}  // namespace eng
