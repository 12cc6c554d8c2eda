#pragma once
#include "engine/base/hook_slot.h"

namespace farm {

// Tells the transport (API) what its answers mean to the game and what every request carries:
// the device's common parameters and locale, the notifications into Player, the login-expired panel.
// Installed into the current Context by the launch and main controllers, each for as long as it
// lives (the handle or the owner ends it); the later installation replaces the earlier one.
[[nodiscard]] eng::HookHandle InstallApiHooks(eng::LifeWatch owner = {});

}  // namespace farm
