// The monkey's balance check: what the top bar must show once a run has settled.
#include "hosts/monkey/balance_check.h"

#include <gtest/gtest.h>

#include <chrono>

#include "client/account/gconfig.h"
#include "client/account/player.h"
#include "tests/support/game_test.h"

namespace host {
namespace {

TEST(MonkeyBalanceCheck, TheServersBalanceLessGrowthUnlessARewardWaitsOnAnOpenPanel) {
  farm::testing::TestGame game;
  // One plot, 100 s to mature with a reward step every 10 s: 35 s in, 70 of its 100 are unpaid.
  farm::GConfig::InitConfig(eng::Json{{"configs", {{"land", {{"cd", {100}}, {"grow_cd", {10.0}}}}}}});
  int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch()).count();
  farm::LandGameBean land;
  land.lands = {{now - 35, now - 35, 100}};
  struct Case {
    const char* what;
    int shownBalance, heldAside, server;
    bool panelOpen;
    std::optional<int> want;
  };
  const Case cases[] = {
      {"nothing held aside", 550, 550, 550, false, 480},
      {"nothing held aside, a panel open", 550, 550, 550, true, 480},
      {"a reward waits for its tap on an open panel", 500, 550, 550, true, 430},
      {"held aside with no panel left to land it", 500, 550, 550, false, 480},
      {"held aside with a panel open, but not the server's balance", 500, 540, 550, true, std::nullopt},
      {"the client missed a reward the server paid", 500, 500, 550, false, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    farm::Player client;
    client.SetLandInfo(land);
    client.SetBalance({0, c.shownBalance});
    client.SetBalanceCache({0, c.heldAside});
    EXPECT_EQ(expectedTopBarChips(client, {0, c.server}, land, c.panelOpen), c.want);
  }
}

}  // namespace
}  // namespace host
