#include "client/farm/farm_controllers.h"

#include "client/farm/land_attr.h"
#include "client/play/land_event_panel.h"

namespace farm {

void registerFarmComponents(eng::ComponentRegistry& registry) {
  registry.add<FarmController>("FarmController");
  registry.add<OrderController>("OrderController");
  registry.add<BubbleController>("BubbleController");
  registry.add<BubbleAni>("BubbleAni");
  registry.add<OnlineController>("OnlineController");
  registry.add<GuideController>("GuideController");
  registry.add<GuideAttr>("GuideAttr");
  registry.add<AutoScaleAttr>("AutoScaleAttr");
  registry.add<MouseFollow>("MouseFollow");
  registry.add<RoateByHandAttr>("RoateByHandAttr");
  registry.add<LandAttr>("LandAttr");
  registry.add<LandEventPanel>("LandEventPanel");
}

}  // namespace farm
