#pragma once
#include <optional>

#include "client/account/beans.h"

namespace farm {
class Player;
}

namespace host {

// The chips the top bar must show once a run has settled, from the server's record: its balance
// less the growth the plots have not paid out yet (the server credits a crop's whole growth at
// planting). A reward still waiting on an open panel for the player's collect tap is held aside
// on purpose, its envelopes not yet flown: then the balance held aside must be the server's, and
// the bar shows the balance from before that reward. A balance held aside with no panel open has
// no tap left to land it, so it is checked like any other. nullopt when the balance held aside
// is not the server's.
std::optional<int> expectedTopBarChips(const farm::Player& client, const farm::BalanceBean& server,
                                       const farm::LandGameBean& serverLand, bool panelOpen);

}  // namespace host
