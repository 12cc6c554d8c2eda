#pragma once

namespace farm {

// Tells the transport (API) what its answers mean to the game and what every request carries:
// the device's common parameters and locale, the notifications into Player, the login-expired panel.
// Installed into the current Context by the launch and main controllers; idempotent.
void InstallApiHooks();

}  // namespace farm
