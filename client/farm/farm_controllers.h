#pragma once
#include "engine/scene/component.h"
#include "engine/scene/registry.h"
#include "client/farm/farm_controller.h"
#include "client/farm/guide_controller.h"

namespace farm {

// The farm's scene controllers. The main controller starts them after login; their features
// (plots, orders, bubbles, the online reward, the guide) are built on these classes.
class OrderController : public eng::Component {
 public:
  void Init() {}
};

class BubbleController : public eng::Component {
 public:
  void Init() {}
};

class OnlineController : public eng::Component {
 public:
  void Init() {}
};

void registerFarmComponents(eng::ComponentRegistry& registry);

}  // namespace farm
