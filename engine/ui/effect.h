#pragma once
#include <optional>
#include <vector>

#include "engine/base/math.h"
#include "engine/scene/component.h"
#include "engine/scene/node.h"
#include "engine/ui/ui_context.h"

namespace eng {

class Graphic;

namespace uikind {
// A component beside a graphic that changes how the renderer draws it (a GraphicEffect).
constexpr KindBits Effect = 1u << 8;
}  // namespace uikind

// One quad of a graphic's mesh in its node's local space (relative to the pivot): corners
// lower-left, upper-left, upper-right, lower-right; texture coordinates with (0, 0) at the
// picture's top-left corner, as the renderer samples.
struct MeshQuad {
  Vec2 pos[4];
  Vec2 uv[4];
};

// An outline around what a graphic paints, `width` canvas units wide, drawn from the picture's
// own shape: it hugs a glyph or a sprite's opaque part, never its rect.
struct GraphicOutline {
  Color color;  // white
  float width = 1;
};

// Mixed into a component whose class passes uikind::Effect to its constructor; the renderer asks
// the first live one on a graphic's node. Both calls run while drawing and must not change the
// scene.
class GraphicEffect {
 public:
  virtual ~GraphicEffect() = default;
  // `rect`: the node's local rect; `picture`: the sprite's pixel size and nine-slice border.
  // Fills `quads` and returns true to replace the standard mesh; false keeps it.
  virtual bool modifyMesh(const Graphic& /*graphic*/, const Rect& /*rect*/, const SpriteMeta& /*picture*/,
                          std::vector<MeshQuad>& /*quads*/) const {
    return false;
  }
  // Pictures: the outline to draw under the graphic, if any.
  virtual std::optional<GraphicOutline> outline() const { return std::nullopt; }
};

// The effect on the node, or nullptr; a bit test when there is none.
inline const GraphicEffect* graphicEffect(const Node& node) {
  if (!node.hasKind(uikind::Effect)) return nullptr;
  for (const auto& c : node.components())
    if ((c->kinds() & uikind::Effect) && c->live())
      if (auto* e = dynamic_cast<const GraphicEffect*>(c.get())) return e;
  return nullptr;
}

}  // namespace eng
