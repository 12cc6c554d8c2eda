// Every money call goes through the one request helper: an answer whose records do not read
// is refused as a malformed answer, asked for again, and the old balance stays on screen.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/account/common_service.h"
#include "client/account/player.h"
#include "client/farm/farm_service.h"
#include "client/link/link_service.h"
#include "client/invite/invite_rank_api.h"
#include "client/core/utils/utils.h"
#include "client/net/answer.h"
#include "client/net/api.h"
#include "client/redeem/redeem_service.h"
#include "client/rewards/lucky_draw.h"
#include "client/rewards/lucky_spin.h"
#include "tests/client/net/net_fixture.h"
#include "tests/server/support/support.h"

namespace {

using farm::Player;

// Plays as a logged-in guest against a server of its own for each test. game must stay declared
// before servers, which is bound from it during construction.
struct AnswerRecords : ::testing::Test {
  nettest::Game game{farm::testing::ServerScope::PerTest};
  farmtest::Servers& servers = game.servers();
  farm::API* api = nullptr;

  void SetUp() override {
    api = farm::API::Get();
    ASSERT_NE(api, nullptr);
    api->Setup();
    game.guestLogin();
  }
  // Returns how many answers the fault will still spoil. A used-up fault and a path without one
  // both give 0. The named copy keeps the array alive while the loop walks it.
  int faultsLeft(const std::string& path) {
    const eng::Json faults = servers.controlGet("faults");
    for (const auto& f : faults["faults"])
      if (f.value("path", "") == path) return f.value("count", 0);
    return 0;
  }
};

// A money call and how its continuation is counted.
struct MoneyPath {
  // Has to equal the path the call really requests; otherwise the fault meets no request and the
  // case sees a normal answer.
  const char* path;
  std::function<void(std::function<void()> done)> call;
  bool continuesAfterRefresh = false;  // a failed spin reloads the wheel, then continues
};

std::vector<MoneyPath> moneyPaths() {
  using farm::FarmService;
  using farm::LinkService;
  // Adapts done to services that pass an int on, which is dropped. The calls capture this helper
  // by value because the returned list outlives the function.
  auto chips = [](std::function<void()> done) { return [done](int) { done(); }; };
  return {
      {"land/claim", [=](auto done) { FarmService::LandClaim(1, chips(done)); }},
      {"land/water", [=](auto done) { FarmService::LandWater(1, chips(done)); }},
      {"land/claim_all", [=](auto done) { FarmService::LandClaimAll(chips(done)); }},
      {"land/unlock", [=](auto done) { FarmService::LandUnLock(2, done); }},
      {"land/manure", [=](auto done) { LinkService::LandSF(done); }},
      {"game/manure", [=](auto done) { LinkService::GameManure(done); }},
      {"bubble/claim", [=](auto done) { FarmService::BubbleClaim(chips(done)); }},
      {"bubble/no_ad", [=](auto done) { FarmService::BubbleClaimNoAD(chips(done)); }},
      {"online_rp/claim", [=](auto done) { FarmService::OnlineClaim(done); }},
      {"line/claim", [=](auto done) { LinkService::LineRedBag(chips(done)); }},
      {"line/no_ad", [=](auto done) { LinkService::LineRedBagNoAd(chips(done)); }},
      {"time/claim", [=](auto done) { FarmService::TimeRedBag(chips(done)); }},
      {"time/no_ad", [=](auto done) { FarmService::TimeRedBagNoAd(chips(done)); }},
      {"sign/claim", [=](auto done) { farm::CommonService::SignComplete(chips(done)); }},
      {"chips_box/claim", [=](auto done) { farm::CommonService::PiggyClaim(done); }},
      {"wheel/play", [=](auto done) { farm::LuckySpinService::PlaySpin(done); }, true},
      {"wheel/cash", [=](auto done) { farm::LuckySpinService::SpinCash(done); }},
      {"order/wheel", [=](auto done) { farm::LuckyDrawService::OrderWheel(chips(done)); }},
      {"cash/apply", [=](auto done) { farm::RedeemService::RedeemAply(1, done); }},
      {"cash/reward", [=](auto done) { farm::RedeemService::RedeemReward(chips(done)); }},
  };
}

// The balance is spliced in as raw JSON, so a case can give it a wrong shape. The rest of the
// answer is the same each time, which leaves the balance to decide whether it is taken.
std::string answer(const std::string& balance) {
  return R"({"code":0,"time":0,"data":{"chips":5100,"balance":)" + balance +
         R"(,"cash":{"count":{"1":0}},"land":{"lands":[],"storage":[0]}}})";
}

TEST_F(AnswerRecords, ABalanceThatDoesNotReadKeepsTheOldBalanceOnEveryMoneyPath) {
  struct Case {
    const char* what;
    std::string balance;
    bool reads;
  } cases[] = {
      {"chips in an array", R"({"money":0.51,"chips":[5100]})", false},
      {"chips missing", R"({"money":0.51})", false},
      {"chips not wholly a number", R"({"money":0.51,"chips":"5100x"})", false},
      {"chips past the int range", R"({"money":0.51,"chips":9223372036854775807})", false},
      {"a balance that reads", R"({"money":0.51,"chips":5100})", true},
  };
  for (const MoneyPath& m : moneyPaths()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(m.path) + ": " + c.what);
      Player& p = Player::Get();
      // Both the shown balance and the cache go back to 5000, since a case that reads leaves 5100
      // behind and would blur the checks of the next one.
      farm::BalanceBean start = p.Balance();
      start.chips = 5000;
      p.SetBalanceCache(start);
      p.ApplyBalanceCache();
      // Every send of the call, its resends included, meets the same answer.
      servers.controlPost("fault", {{"path", m.path}, {"count", 0}, {"body", answer(c.balance)}});
      int done = 0;
      m.call([&] { ++done; });
      // settle has to finish before done leaves scope, as the continuation holds a reference to
      // it. The reset follows, because a fault with count 0 does not wear off by itself.
      ASSERT_TRUE(game.settle());
      servers.controlPost("reset", eng::Json::object());
      if (c.reads) {
        EXPECT_EQ(done, 1);
        EXPECT_TRUE(p.Balance().chips == 5100 || p.BalanceCache().chips == 5100);
        continue;
      }
      // A refused answer must not reach the continuation; just the wheel goes on after reloading,
      // and even then both balances stay at 5000.
      EXPECT_EQ(done, m.continuesAfterRefresh ? 1 : 0);
      EXPECT_EQ(p.Balance().chips, 5000);
      EXPECT_EQ(p.BalanceCache().chips, 5000);
    }
  }
}

TEST_F(AnswerRecords, AGarbledAnswerIsAskedForAgainAsTheSameRequestAndThenTaken) {
  // The first answer is no JSON; the same request, sent again, meets the server's answer.
  struct Case {
    const char* what;
    eng::Json fault;
  } cases[] = {
      {"not JSON", {{"body", "<html>oops</html>"}}},
      {"balance that does not read", {{"body", answer(R"({"chips":"5100x"})")}}},
      {"a time past any date", {{"body", R"({"code":0,"time":9223372036854775807,"data":{}})"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    eng::Json f = c.fault;
    f["path"] = "time/no_ad";
    // Two spoiled answers mean the third send reaches the server. faultsLeft at 0 shows both were
    // used, and done at 1 that the retries ended in a single continuation.
    f["count"] = 2;
    servers.controlPost("fault", f);
    int done = 0;
    farm::FarmService::TimeRedBagNoAd([&](int) { ++done; });
    ASSERT_TRUE(game.settle());
    EXPECT_EQ(faultsLeft("time/no_ad"), 0);
    EXPECT_EQ(done, 1);
    // The third case carries a time too large for a date, which must be thrown away with its
    // answer instead of setting the clock.
    EXPECT_LT(api->GetServerTime(), farm::kMaxAnswerSeconds);
    servers.controlPost("reset", eng::Json::object());
  }
}

}  // namespace

namespace {

TEST(AnswerNumbers, ValuesThatWouldOverflowOnceScaledOrDoNotReadWhollyAreRefused) {
  struct Case {
    // 2147483648 is one more than an int holds, 18446744073709551615 is past a signed 64-bit
    // integer, and a negative time is refused too. Text that is wholly a number reads, so "5100"
    // passes while " 5100" with its leading space does not.
    const char* json;
    const char* error;  // "" when the record reads
  } cases[] = {
      {R"({"land":{"lands":[{"timestamp":1700000000,"grow_ts":1699990000}]}})", ""},
      {R"({"land":{"lands":[{"timestamp":9223372036854775807}]}})", "$.land.lands[0]"},
      {R"({"land":{"lands":[{"timestamp":9223372036854775}]}})", "$.land.lands[0]"},  // x1000 overflows
      {R"({"land":{"lands":[{"grow_ts":18446744073709551615}]}})", "$.land.lands[0].grow_ts"},
      {R"({"land":{"lands":[{"grow_ts":-1}]}})", "$.land.lands[0]"},
      {R"({"balance":{"chips":"5100"}})", ""},
      {R"({"balance":{"chips":" 5100"}})", "$.balance.chips"},
      {R"({"balance":{"chips":2147483648}})", "$.balance.chips"},
      {R"({"balance":{"money":1e300,"chips":1}})", "$.balance.money"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto read = farm::ReadBean<farm::LoginInfoBean>(eng::Json::parse(c.json));
    if (*c.error == '\0') {
      EXPECT_TRUE(read.ok()) << read.error().message;
    } else {
      ASSERT_FALSE(read.ok());
      // find accepts a longer path too, so "$.land.lands[0]" also matches an error that names a
      // field inside that record.
      EXPECT_NE(read.error().message.find(c.error), std::string::npos) << read.error().message;
    }
  }
}

TEST(AnswerNumbers, TimesShownAsDatesOrComparedWithTheClockStayWithinDates) {
  EXPECT_TRUE(farm::ReadBean<farm::RedeemHistoryBean>(eng::Json::parse(R"({"timestamp":1700000000})")).ok());
  EXPECT_FALSE(farm::ReadBean<farm::RedeemHistoryBean>(eng::Json::parse(R"({"timestamp":9223372036854775807})")).ok());
  // Text that is no number at all, empty or "soon", still reads, while a number outside the
  // accepted range is refused, be it the lowest 64-bit value or one with too many digits for 64
  // bits.
  struct Case {
    const char* expire;
    bool reads;
  } cases[] = {{"1700000030", true}, {"", true}, {"soon", true}, {"-9223372036854775808", false},
               {"99999999999999999999", false}, {"253402300800", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expire);
    eng::Json page = {{"total", 1}, {"page", 1}, {"expire_timestamp", c.expire}};
    EXPECT_EQ(farm::ReadBean<farm::InviteRankList>(page).ok(), c.reads);
  }
}

TEST(AnswerNumbers, AServerTimePastAnyDateLeavesTheClockAlone) {
  nettest::Game game{farm::testing::kNoServerUrl};
  farm::API* api = farm::API::Get();
  ASSERT_NE(api, nullptr);
  const int64_t device = farm::Utils::GetTimeStamp(true);
  // INT64_MAX overflows when scaled to milliseconds and INT64_MAX / 1000 does not, so the second
  // needs the date limit to be refused. One second past that limit and a negative time complete
  // the edges.
  for (int64_t t : {INT64_MAX, INT64_MAX / 1000, farm::kMaxAnswerSeconds + 1, int64_t(-5)}) {
    SCOPED_TRACE(t);
    api->SetServerTime(t);
    EXPECT_FALSE(api->TimeSynced());
    // With every time so far refused, the clock must still follow the device; 2 s of slack covers
    // a second ticking over between the two readings.
    EXPECT_NEAR(double(api->GetServerTimeMs() / 1000 - device), 0, 2.0);
  }
  api->SetServerTime(device + 3600);
  EXPECT_NEAR(double(api->GetServerTime() - device), 3600, 2.0);
}

}  // namespace
