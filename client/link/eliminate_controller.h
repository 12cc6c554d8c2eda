#pragma once
#include "engine/scene/component.h"
#include "engine/scene/registry.h"

namespace farm {

// The link game's board controller; the main controller deals the board after login.
class EliminateController : public eng::Component {
 public:
  void Init(bool /*ani*/) {}
};

void registerLinkComponents(eng::ComponentRegistry& registry);

}  // namespace farm
