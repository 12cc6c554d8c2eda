#pragma once
#include <functional>

#include "engine/scene/component.h"
#include "engine/scene/registry.h"

namespace farm {

// Holds the invitation state; the main controller asks for it after login.
class InviteController : public eng::Component {
 public:
  void FetchInviteInfo(std::function<void()> /*done*/ = {}) {}
};

void registerInviteComponents(eng::ComponentRegistry& registry);

}  // namespace farm
