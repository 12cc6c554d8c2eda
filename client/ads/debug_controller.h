#pragma once
#include "engine/scene/component.h"
#include "engine/scene/registry.h"

namespace farm {

// A debugging component for trying the interstitials by hand; its two methods are button
// handlers a test scene wires up.
class DebugController : public eng::Component {
 public:
  void OnClickFullInter();
  void OnClickInter();
};

// The ad centre's scene components.
void registerAdComponents(eng::ComponentRegistry& registry);

}  // namespace farm
