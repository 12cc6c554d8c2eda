#pragma once
#include <optional>

#include "engine/base/math.h"
#include "engine/scene/component.h"
#include "engine/ui/effect.h"

namespace farm {

// An outline of OutlineColor, OutlineWidth canvas units wide, around the text or picture on its
// node. It follows the glyphs or the sprite's opaque shape, never the rect. Switched off with
// the component.
//
// Scene fields: "OutlineColor" (white by default), "OutlineWidth".
class OutlineExt final : public eng::Component, public eng::GraphicEffect {
 public:
  OutlineExt() : eng::Component(eng::uikind::Effect) {}
  eng::Status load(eng::Fields& fields) override;
  void onEnable() override { _Refresh(); }
  void onDisable() override;
  // Hands the colour and width to the graphic again after a change.
  void _Refresh();
  std::optional<eng::GraphicOutline> outline() const override;

  eng::Color OutlineColor;  // white
  int OutlineWidth = 1;
};

}  // namespace farm
