// The redemption calls against the local game server: what a withdrawal stores, what a refusal
// leaves alone, a second withdrawal while one is in flight, and the history kept on failure.
#include "client/redeem/redeem_service.h"

#include <gtest/gtest.h>

#include "client/account/player.h"
#include "client/net/api.h"
#include "tests/client/net/net_fixture.h"
#include "tests/server/support/support.h"

namespace {

using farm::Player;
using farm::RedeemService;

struct RedeemCalls : ::testing::Test {
  farmtest::Servers servers{":memory:", farmtest::oneTierRedeemRules()};
  nettest::Game game{servers.api()};
  std::string user;

  void SetUp() override {
    ASSERT_NE(farm::API::Get(), nullptr);
    user = game.guestLogin(farm::testing::TestGame::LoginBy::Game);
  }
  int64_t serverChips() { return servers.controlGet("player?user=" + user)["balance"]["chips"].get<int64_t>(); }
};

TEST_F(RedeemCalls, AWithdrawalReplacesTheBalanceAndTheOneHeldForAFlyIn) {
  Player& p = Player::Get();
  // A reward's envelopes are still flying: the balance they would apply is the old one plus 500.
  farm::BalanceBean pending = p.Balance();
  pending.chips += 500;
  p.SetBalanceCache(pending);
  int actions = 0;
  ASSERT_TRUE(RedeemService::RedeemAply(1, [&] { ++actions; }));
  EXPECT_TRUE(RedeemService::Applying());
  // A second tap while the first is under way sends nothing.
  EXPECT_FALSE(RedeemService::RedeemAply(1, [&] { ++actions; }));
  ASSERT_TRUE(game.settle());
  EXPECT_FALSE(RedeemService::Applying());
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(p.Balance().chips, serverChips());
  EXPECT_EQ(p.RedeemInfo().count.entries, (std::vector<std::pair<std::string, int>>{{"1", 0}}));
  p.ApplyBalanceCache();  // the envelopes land
  EXPECT_EQ(p.Balance().chips, serverChips());
}

TEST_F(RedeemCalls, ARefusalOrAnAnswerWithoutItsRecordsChangesNothing) {
  struct Case {
    const char* what;
    eng::Json fault;
  } cases[] = {
      {"refused", {{"path", "cash/apply"}, {"count", 1}, {"code", 6005}}},
      // Every send, the retries included.
      {"no answer", {{"path", "cash/apply"}, {"count", 4}, {"http_status", 502}, {"body", "<html>bad gateway</html>"}}},
      {"no redemption state", {{"path", "cash/apply"}, {"count", 1},
                               {"body", R"({"code":0,"time":1,"data":{"balance":{"money":0,"chips":1}}})"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player& p = Player::Get();
    int before = p.Balance().chips;
    auto count = p.RedeemInfo().count.entries;
    servers.controlPost("fault", c.fault);
    int actions = 0;
    ASSERT_TRUE(RedeemService::RedeemAply(1, [&] { ++actions; }));
    ASSERT_TRUE(game.settle());
    EXPECT_EQ(actions, 0);
    EXPECT_FALSE(RedeemService::Applying());
    EXPECT_EQ(p.Balance().chips, before);
    EXPECT_EQ(p.RedeemInfo().count.entries, count);
    servers.controlPost("reset", eng::Json::object());
  }
}

TEST_F(RedeemCalls, AWithdrawalWhoseAnswerIsLostIsResentAndPaidOnce) {
  // Carried out, then the connection drops: the transport sends the same signed request again.
  servers.controlPost("fault", {{"path", "cash/apply"}, {"count", 1}, {"drop", true}, {"apply", true}});
  int actions = 0;
  ASSERT_TRUE(RedeemService::RedeemAply(1, [&] { ++actions; }));
  ASSERT_TRUE(game.settle());
  EXPECT_EQ(actions, 1);
  int cashRows = 0;
  eng::Json ledger = servers.controlGet("ledger?user=" + user);
  for (const auto& row : ledger["rows"]) cashRows += row["reason"] == "cash";
  EXPECT_EQ(cashRows, 1);
  EXPECT_EQ(Player::Get().Balance().chips, serverChips());
  EXPECT_EQ(serverChips(), 20060 - 3000);
}

TEST_F(RedeemCalls, TheHistoryIsKeptWhenAFetchFails) {
  EXPECT_FALSE(RedeemService::list().has_value());
  ASSERT_TRUE(RedeemService::RedeemAply(1, nullptr));
  ASSERT_TRUE(game.settle());
  RedeemService::RedeemHistory();
  ASSERT_TRUE(game.settle());
  ASSERT_TRUE(RedeemService::list().has_value());
  ASSERT_EQ(RedeemService::list()->size(), 1u);
  EXPECT_FLOAT_EQ(RedeemService::list()->front().cash, 0.3f);
  EXPECT_EQ(RedeemService::list()->front().chips, 3000);
  servers.controlPost("fault", {{"path", "cash/history"}, {"count", 1}, {"code", 1500}});
  RedeemService::RedeemHistory();
  ASSERT_TRUE(game.settle());
  EXPECT_EQ(RedeemService::list()->size(), 1u);
}

}  // namespace
