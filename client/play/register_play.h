#pragma once
#include "engine/scene/registry.h"

namespace farm {

// The play floor's scene components: the red-envelope offer and result, the reward popup and
// the rules panel, the guide with its markers, the plot-event dialog, the order slot and the
// fly-ins.
void registerPlayComponents(eng::ComponentRegistry& registry);

}  // namespace farm
