// The farm's calls against the local game server: what each stores, what its continuation
// gets, and how far it follows the server's "send it again".
#include <gtest/gtest.h>

#include "client/account/player.h"
#include "client/farm/farm_service.h"
#include "client/link/link_service.h"
#include "client/net/api.h"
#include "tests/client/net/net_fixture.h"
#include "tests/server/support/support.h"

namespace {

using farm::FarmService;
using farm::LinkService;
using farm::Player;

struct FarmCalls : ::testing::Test {
  nettest::Game game{farm::testing::ServerScope::PerTest};
  farmtest::Servers& servers = game.servers();

  void SetUp() override {
    ASSERT_NE(farm::API::Get(), nullptr);
    game.guestLogin(farm::testing::TestGame::LoginBy::Game);
  }
  void advanceServer(int seconds) { servers.controlPost("clock", {{"advance_s", seconds}}); }
  void fault(const eng::Json& f) { servers.controlPost("fault", f); }
  int faultsLeft() {
    eng::Json left = servers.controlGet("faults")["faults"];
    return left.empty() ? 0 : left.at(0).value("count", 0);
  }
};

TEST_F(FarmCalls, ClaimAndWaterFollow1202AtMostFiveTimesAndContinueOnceWithTheAnswersChips) {
  struct Case {
    const char* path;
    int busyAnswers;
    int sends;
    int actions;
  } cases[] = {
      {"land/claim", 3, 4, 1},
      {"land/claim", 100, 6, 0},
      {"land/water", 3, 4, 1},
      {"land/water", 100, 6, 0},
      {"bubble/claim", 3, 4, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " busy " + std::to_string(c.busyAnswers));
    servers.controlPost("reset", eng::Json::object());
    std::string path = c.path;
    // A claim needs a ripe plot 1, watering a growing one: plant it afresh by a harvest.
    if (path != "land/water") advanceServer(3600);
    fault({{"path", c.path}, {"code", 1202}, {"count", c.busyAnswers}});
    int actions = 0, chips = -1;
    auto action = [&](int got) {
      ++actions;
      chips = got;
    };
    if (path == "land/claim") FarmService::LandClaim(1, action);
    if (path == "land/water") FarmService::LandWater(1, action);
    if (path == "bubble/claim") FarmService::BubbleClaim(action);
    ASSERT_TRUE(game.settle());
    int busyAnswered = c.busyAnswers - faultsLeft();
    EXPECT_EQ(busyAnswered + actions, c.sends);
    EXPECT_EQ(actions, c.actions);
    if (c.actions) {
      EXPECT_GT(chips, 0);
    }
  }
}

TEST_F(FarmCalls, ClaimStoresThePlotsAndHoldsTheBalanceAside) {
  advanceServer(3600);
  int64_t planted = Player::Get().Land().GetTimestamp(0);
  int before = Player::Get().Balance().chips;
  int chips = -1;
  FarmService::LandClaim(1, [&](int got) { chips = got; });
  ASSERT_TRUE(game.settle());
  ASSERT_GT(chips, 0);
  // Replanted by the server; the shown balance waits for the fly-in.
  EXPECT_GT(Player::Get().Land().GetTimestamp(0), planted);
  EXPECT_EQ(Player::Get().Balance().chips, before);
  EXPECT_GE(Player::Get().BalanceCache().chips, before + chips);
  Player::Get().ApplyBalanceCache();
  EXPECT_GE(Player::Get().Balance().chips, before + chips);
}

TEST_F(FarmCalls, UnlockStoresThePlotsAndRefusalsRunNoContinuation) {
  int unlocked = 0;
  // The first answer a second late, so the second unlock carries a later stamp: with the same
  // stamp it would be a resend of the first, answered as the first was.
  fault({{"path", "land/unlock"}, {"count", 1}, {"delay_ms", 1000}});
  FarmService::LandUnLock(2, [&] { ++unlocked; });
  ASSERT_TRUE(game.settle());
  EXPECT_EQ(unlocked, 1);
  EXPECT_NE(Player::Get().Land().GetTimestamp(1), 0);
  // The same plot again is refused: no continuation, nothing changed.
  int64_t planted = Player::Get().Land().GetTimestamp(1);
  FarmService::LandUnLock(2, [&] { ++unlocked; });
  ASSERT_TRUE(game.settle());
  EXPECT_EQ(unlocked, 1);
  EXPECT_EQ(Player::Get().Land().GetTimestamp(1), planted);
}

TEST_F(FarmCalls, FreeBubbleHandsOnTheAmountPromisedBeforeTheAnswer) {
  farm::BubbleBean bubble = Player::Get().BubbleInfo();
  bubble.no_ad_chips = 777;
  Player::Get().SetBubbleInfo(bubble);
  int got = -1;
  FarmService::BubbleClaimNoAD([&](int chips) { got = chips; });
  ASSERT_TRUE(game.settle());
  EXPECT_EQ(got, 777);
  EXPECT_NE(Player::Get().BubbleInfo().no_ad_chips, 777);
}

TEST_F(FarmCalls, FertiliserReplacesTheBalanceAtOnceAndCountsDown) {
  int life = Player::Get().DailyManureLife();
  int before = Player::Get().Balance().chips;
  int done = 0;
  LinkService::LandSF([&] { ++done; });
  ASSERT_TRUE(game.settle());
  EXPECT_EQ(done, 1);
  EXPECT_EQ(Player::Get().DailyManureLife(), life - 1);
  // The growing plot's bonus, shown at once: nothing is left for an envelope to land.
  EXPECT_EQ(Player::Get().Balance().chips, before + 60);
  EXPECT_FALSE(Player::Get().HoldsBalance());
}

TEST_F(FarmCalls, FailedBarFertiliserReportsBack) {
  fault({{"path", "game/manure"}, {"code", 2008}, {"count", 1}});
  int done = 0, failed = 0;
  LinkService::GameManure([&] { ++done; }, [&] { ++failed; });
  ASSERT_TRUE(game.settle());
  EXPECT_EQ(done, 0);
  EXPECT_EQ(failed, 1);
}

}  // namespace
