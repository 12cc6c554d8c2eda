#pragma once
#include "engine/scene/component.h"
#include "engine/scene/registry.h"

namespace farm {

// The top bar over the farm (balance, keys, menu buttons).
class TopMenuBar : public eng::Component {
 public:
  void Init() {}
};

void registerRewardsComponents(eng::ComponentRegistry& registry);

}  // namespace farm
