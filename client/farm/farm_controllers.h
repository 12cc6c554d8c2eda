#pragma once
#include "engine/scene/component.h"
#include "engine/scene/registry.h"
#include "client/farm/bubble_controller.h"
#include "client/farm/farm_controller.h"
#include "client/farm/online_controller.h"
#include "client/farm/order_controller.h"
#include "client/play/guide_controller.h"

namespace farm {

// The farm's scene components: plots, orders, bubbles and the online reward.
void registerFarmComponents(eng::ComponentRegistry& registry);

}  // namespace farm
