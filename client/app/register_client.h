#pragma once
#include "engine/scene/registry.h"

namespace farm {

// Every scene class of the game, under its own name.
void registerClientComponents(eng::ComponentRegistry& registry);

}  // namespace farm
