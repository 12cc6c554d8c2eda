// What the top bar shows of each money answer, over the local server's own answers: a reward
// waits for its envelopes without the figure dropping, anything else shows at once, and an
// answer that is refused or does not read leaves the balance as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/account/login_service.h"
#include "client/account/player.h"
#include "client/farm/farm_service.h"
#include "client/link/link_service.h"
#include "client/net/api.h"
#include "client/redeem/redeem_service.h"
#include "tests/client/net/net_fixture.h"
#include "tests/server/support/support.h"

namespace {

using farm::Player;

struct Balances : ::testing::Test {
  farmtest::Servers servers{":memory:", farmtest::oneTierRedeemRules()};
  nettest::Game game{servers.api()};
  std::string user;
  int advanced = 0;

  void SetUp() override {
    user = game.guestLogin(farm::testing::TestGame::LoginBy::Game);
    ASSERT_FALSE(user.empty());
    // The plots' timers, without which no growth is held back from the figure.
    bool configured = false;
    farm::LoginService::Config([&] { configured = true; });
    ASSERT_TRUE(game.pumpUntil([&] { return configured; }));
  }
  int serverChips() { return servers.controlGet("player?user=" + user)["balance"].value("chips", -1); }
  // Every plot planted so far ripens, on the client's clock as well, so that the figure before
  // an answer owes nothing for the ripe plots.
  void ripen() {
    advanced += 3600;
    eng::Json clock = servers.controlPost("clock", {{"advance_s", 3600}});
    farm::API::Get()->SetServerTime(clock.value("time", int64_t(0)));
  }
  // No faults left; the server's clock stays where the plots have seen it.
  void clearFaults() {
    servers.controlPost("reset", eng::Json::object());
    servers.controlPost("clock", {{"advance_s", advanced}});
  }
  void harvest() {
    farm::FarmService::LandClaim(1, nullptr);
    ASSERT_TRUE(game.settle());
  }
};

TEST_F(Balances, ARewardWaitsForItsEnvelopesAnythingElseShowsAtOnceAndARefusalChangesNothing) {
  enum class Shown { Never, WhenTheEnvelopesLand, AtOnce };
  struct Case {
    const char* what;
    bool rewardInFlight;  // a harvest answered, its envelopes not landed yet
    std::function<void()> call;
    eng::Json fault;  // instead of the server's own answer
    Shown shown;
    bool spends;
  };
  const std::string unreadable =
      R"({"code":0,"time":0,"data":{"chips":5100,"balance":{"money":0.51,"chips":[5100]},)"
      R"("land":{"lands":[],"storage":[0]}}})";
  auto claim = [] { farm::FarmService::LandClaim(1, nullptr); };
  auto unlock = [](int kind) { return [kind] { farm::FarmService::LandUnLock(kind, nullptr); }; };
  auto fertilise = [] { farm::LinkService::LandSF(nullptr); };
  auto withdraw = [] { farm::RedeemService::RedeemAply(1, nullptr); };
  const Case cases[] = {
      {"a harvest, its plot replanted", false, claim, nullptr, Shown::WhenTheEnvelopesLand, false},
      {"a harvest refused", false, claim, {{"path", "land/claim"}, {"count", 1}, {"code", 2001}}, Shown::Never, false},
      {"a harvest whose balance does not read", false, claim, {{"path", "land/claim"}, {"count", 0}, {"body", unreadable}},
       Shown::Never, false},
      {"a planting", false, unlock(2), nullptr, Shown::AtOnce, false},
      {"a planting while a harvest's envelopes fly", true, unlock(3), nullptr, Shown::WhenTheEnvelopesLand, false},
      {"fertiliser while a harvest's envelopes fly", true, fertilise, nullptr, Shown::WhenTheEnvelopesLand, false},
      {"fertiliser", false, fertilise, nullptr, Shown::AtOnce, false},
      {"a withdrawal refused", false, withdraw, {{"path", "cash/apply"}, {"count", 1}, {"code", 6005}}, Shown::Never,
       true},
      {"a withdrawal", false, withdraw, nullptr, Shown::AtOnce, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Player& p = Player::Get();
    ripen();
    if (c.rewardInFlight) {
      ASSERT_NO_FATAL_FAILURE(harvest());
    }
    ASSERT_EQ(p.HoldsBalance(), c.rewardInFlight);
    const farm::BalanceBean shownBefore = p.Balance(), heldBefore = p.BalanceCache();
    const int figureBefore = p.Chips();
    if (!c.fault.is_null()) servers.controlPost("fault", c.fault);
    c.call();
    ASSERT_TRUE(game.settle());
    clearFaults();
    const int server = serverChips();

    switch (c.shown) {
      case Shown::Never:
        EXPECT_EQ(p.Balance().chips, shownBefore.chips);
        EXPECT_EQ(p.BalanceCache().chips, heldBefore.chips);
        EXPECT_EQ(p.BalanceCache().chips, server);
        break;
      case Shown::WhenTheEnvelopesLand:
        EXPECT_EQ(p.Balance().chips, shownBefore.chips);
        EXPECT_EQ(p.BalanceCache().chips, server);
        EXPECT_GE(p.Chips(), figureBefore) << "the new crop's growth came off the old balance";
        break;
      case Shown::AtOnce:
        EXPECT_EQ(p.Balance().chips, server);
        EXPECT_FALSE(p.HoldsBalance());
        EXPECT_EQ(p.Chips(), p.ChipsFor(server));
        break;
    }
    // The envelopes land: the figure is the server's balance less the growth not yet paid, and
    // only a withdrawal ever showed less than before.
    p.ApplyBalanceCache();
    EXPECT_EQ(p.Balance().chips, server);
    EXPECT_EQ(p.Chips(), p.ChipsFor(server));
    if (c.spends && c.shown != Shown::Never) {
      EXPECT_LT(p.Chips(), figureBefore);
    } else {
      EXPECT_GE(p.Chips(), figureBefore);
    }
  }
}

}  // namespace
