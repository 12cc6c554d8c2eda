#include "client/farm/farm_controllers.h"

namespace farm {

void registerFarmComponents(eng::ComponentRegistry& registry) {
  registry.add<FarmController>("FarmController");
  registry.add<OrderController>("OrderController");
  registry.add<BubbleController>("BubbleController");
  registry.add<OnlineController>("OnlineController");
  registry.add<GuideController>("GuideController");
}

}  // namespace farm
