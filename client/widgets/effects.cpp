/*
 * Binds each widget class to the name by which scenes refer to it, so that a registry filled here
 * can create these components.
 */
#include "client/widgets/effects.h"

#include "client/widgets/image_ext.h"
#include "client/widgets/outline_ext.h"
#include "client/widgets/texture_change_helper.h"
#include "engine/scene/registry.h"

namespace farm {

void registerEffectComponents(eng::ComponentRegistry& registry) {
  registry.add<ImageExt>("ImageExt");
  registry.add<OutlineExt>("OutlineExt");
  registry.add<TextureChangeHelper>("TextureChangeHelper");
  registry.add<Shubiao>("Shubiao");
}

}  // namespace farm
