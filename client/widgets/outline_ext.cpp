#include "client/widgets/outline_ext.h"

#include "engine/scene/fields.h"
#include "engine/scene/node.h"
#include "engine/ui/text.h"

namespace farm {

eng::Status OutlineExt::load(eng::Fields& f) {
  f.get("OutlineColor", OutlineColor);
  f.get("OutlineWidth", OutlineWidth);
  return {};
}

void OutlineExt::_Refresh() {
  // Text draws its own outline from the glyph masks; pictures ask outline() when drawn.
  if (auto* text = node()->getComponent<eng::Text>()) text->setOutline({true, OutlineColor, float(OutlineWidth)});
}

void OutlineExt::onDisable() {
  if (auto* text = node()->getComponent<eng::Text>()) text->setOutlineEnabled(false);
}

std::optional<eng::GraphicOutline> OutlineExt::outline() const {
  if (!enabled() || OutlineWidth <= 0) return std::nullopt;
  return eng::GraphicOutline{OutlineColor, float(OutlineWidth)};
}

}  // namespace farm
