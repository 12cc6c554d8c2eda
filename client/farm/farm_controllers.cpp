/*
 * Fills the given component registry with the farm's six component classes, each under a string
 * equal to its class name.
 */
#include "client/farm/farm_controllers.h"

#include "client/farm/land_attr.h"

namespace farm {

void registerFarmComponents(eng::ComponentRegistry& registry) {
  registry.add<FarmController>("FarmController");
  registry.add<OrderController>("OrderController");
  registry.add<BubbleController>("BubbleController");
  registry.add<BubbleAni>("BubbleAni");
  registry.add<OnlineController>("OnlineController");
  registry.add<LandAttr>("LandAttr");
}

}  // namespace farm
