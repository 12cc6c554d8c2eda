#pragma once

namespace eng {
class ComponentRegistry;
}

namespace farm {

// ImageExt, OutlineExt, TextureChangeHelper and Shubiao, by their scene names.
void registerEffectComponents(eng::ComponentRegistry& registry);

}  // namespace farm
