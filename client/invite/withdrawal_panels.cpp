/*
 * Registers the invite withdrawal panels and history rows by name, and turns a yuan amount into
 * whole-coin text.
 */
#include "client/invite/withdrawal_panels.h"

#include <algorithm>
#include <cmath>

#include "client/invite/invite_r_history_panel.h"
#include "client/invite/invite_r_success_panel.h"
#include "client/invite/invite_redeem_panel.h"

namespace farm {

void registerWithdrawalPanels(eng::ComponentRegistry& registry) {
  registry.add<InviteRedeemPanel>("InviteRedeemPanel");
  registry.add<InviteRSuccessPanel>("InviteRSuccessPanel");
  registry.add<InviteRHistoryPanel>("InviteRHistoryPanel");
  registry.add<InviteRHistoryCell>("InviteRHistoryCell");
  registry.add<InviteCHistoryCell>("InviteCHistoryCell");
}

std::string CoinsText(float yuan) {
  double coins = double(yuan) * 10000.0;
  // NaN and infinity have no integer form, so they read as "0".
  if (!std::isfinite(coins)) return "0";
  // The clamp keeps llround within the range of long long; a float 0.09 gives just over 900 and
  // rounds to "900".
  return std::to_string(std::llround(std::clamp(coins, -9e15, 9e15)));
}

}  // namespace farm
