/*
 * Works out the chips the top bar should show by putting the server's plots into a copy of the
 * client's player, so the client itself stays unchanged.
 */
#include "hosts/monkey/balance_check.h"

#include "client/account/player.h"

namespace host {

std::optional<int> expectedTopBarChips(const farm::Player& client, const farm::BalanceBean& server,
                                       const farm::LandGameBean& serverLand, bool panelOpen) {
  farm::Player expected = client;
  expected.SetLandInfo(serverLand);
  if (panelOpen && client.HoldsBalance()) {
    if (client.BalanceCache().chips != server.chips) return std::nullopt;
    return expected.Chips();
  }
  return expected.ChipsFor(server.chips);
}

}  // namespace host
