/*
 * Ties each play component class to the type name it is registered under.
 */
#include "client/play/register_play.h"

#include "client/play/fly_in.h"
#include "client/play/guide_controller.h"
#include "client/play/land_event_panel.h"
#include "client/play/order_attr.h"
#include "client/play/red_bag_panel.h"
#include "client/play/spin_reward_panel.h"

namespace farm {

// The string is the key a component is looked up by, separate from the C++ name. After renaming a
// class, keep its string, or whatever still uses the old name no longer finds the component.
void registerPlayComponents(eng::ComponentRegistry& registry) {
  registry.add<RedBagPanel>("RedBagPanel");
  registry.add<RedBagRewardPanel>("RedBagRewardPanel");
  registry.add<SpinRewardPanel>("SpinRewardPanel");
  registry.add<HelpPanel>("HelpPanel");
  registry.add<GuideController>("GuideController");
  registry.add<GuideAttr>("GuideAttr");
  registry.add<AutoScaleAttr>("AutoScaleAttr");
  registry.add<MouseFollow>("MouseFollow");
  registry.add<RoateByHandAttr>("RoateByHandAttr");
  registry.add<LandEventPanel>("LandEventPanel");
  registry.add<OrderAttr>("OrderAttr");
  registry.add<ChipsFlyAttr>("ChipsFlyAttr");
  registry.add<KeyFlyAttr>("KeyFlyAttr");
}

}  // namespace farm
