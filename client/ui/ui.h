#pragma once
#include "engine/scene/registry.h"

namespace farm {

// UICenter, MessagePanel, Toast, Loading and ZBSound2D for scene files. (BasePanel and the ad
// bases are only ever used through their subclasses.)
void registerUiComponents(eng::ComponentRegistry& registry);

}  // namespace farm
