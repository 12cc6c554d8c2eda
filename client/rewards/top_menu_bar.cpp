#include "client/rewards/top_menu_bar.h"

namespace farm {

void registerRewardsComponents(eng::ComponentRegistry& registry) { registry.add<TopMenuBar>("TopMenuBar"); }

}  // namespace farm
