#pragma once
#include <string>

#include "engine/scene/registry.h"

namespace farm {

// InviteRedeemPanel, InviteRSuccessPanel, InviteRHistoryPanel and the two history rows,
// InviteRHistoryCell and InviteCHistoryCell.
void registerWithdrawalPanels(eng::ComponentRegistry& registry);

// Yuan as whole coins (× 10000): the server keeps commission to the coin, and the float's own
// noise would otherwise show (0.09 yuan as "900.0001").
std::string CoinsText(float yuan);

}  // namespace farm
