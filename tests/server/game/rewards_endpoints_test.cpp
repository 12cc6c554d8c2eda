/*
 * Checks the reward endpoints (wheel spins, cash steps, key draws, sign-in and piggy bank) end to
 * end: signed requests go over HTTP to servers running inside the test process. The tests note
 * what the server announces before an action, perform it, then compare the answer with the balance
 * or ledger fetched through the control interface. Days pass by moving the servers' clock, not by
 * waiting. The fixture logs a guest in first, because the later calls need its token and user id.
 */
#include <gtest/gtest.h>

#include "tests/server/support/support.h"

using farmtest::Answer;
using farmtest::GameClient;
using farmtest::Params;
using farmtest::Servers;

namespace {

// `servers` must stay declared before `client`, which takes its URL from it. SetUp keeps the login
// answer so that tests can read the starting wheel state from it.
struct Rewards : ::testing::Test {
  Servers servers;
  GameClient client{servers.api(), farmtest::devSettings()};
  eng::Json login;
  void SetUp() override {
    Answer a = client.guestLogin();
    ASSERT_EQ(a.code(), 0);
    login = a.data();
  }
  eng::Json player() { return servers.controlGet("player?user=" + client.user_id); }
  eng::Json ledger() { return servers.controlGet("ledger?user=" + client.user_id); }
  void advance(int64_t s) { servers.controlPost("clock", {{"advance_s", s}}); }
  // Overwrites the worth in place: a second `network_worth` entry would enter the signed text
  // twice, while the JSON body keeps only the last.
  Params ad(const std::string& worth) {
    Params p = farmtest::adReport();
    for (auto& [k, v] : p)
      if (k == "network_worth") v = worth;
    return p;
  }
};

// The built-in wheel: chips ×1, cash 0.3, chips ×2, cash 0.5, chips ×3, cash 1; steps 10, 30,
// 60, 137 paying 0.3, 0.5, 1 and 5 yuan.
TEST_F(Rewards, EverySpinLandsOnTheSegmentAnnouncedBeforeItAndPaysItInTheLedger) {
  int next = login["wheel"]["next"];
  int remain = login["wheel"]["remain"];
  // Both tables are indexed by segment minus one; a zero in `cash` means the segment pays by
  // factor.
  const double factor[] = {1, 0, 2, 0, 3, 0};
  const int cash[] = {0, 3000, 0, 5000, 0, 10000};
  for (int spin = 0; spin < 8; ++spin) {
    int64_t before = player()["balance"]["chips"];
    Answer a = client.call("wheel/play", ad("0.0123"));
    ASSERT_EQ(a.code(), 0) << a.http.body;
    EXPECT_EQ(a.data()["segment"], next);
    // Adding 0.5 before the cut rounds to the nearest chip: 0.0123 at ×2 gives 246.5, stored as
    // 246.
    int64_t paid = cash[next - 1] ? cash[next - 1] : int64_t(0.0123 * factor[next - 1] * 10000 + 0.5);
    EXPECT_EQ(a.data()["balance"]["chips"].get<int64_t>(), before + paid) << "segment " << next;
    EXPECT_EQ(a.data()["wheel"]["remain"], remain - spin - 1);
    EXPECT_EQ(a.data()["wheel"]["progress"], spin + 1);
    next = a.data()["wheel"]["next"];
    // The next pass indexes the tables with `next - 1`, so a value outside 1 to 6 has to end the
    // test here.
    ASSERT_GE(next, 1);
    ASSERT_LE(next, 6);
  }
  eng::Json l = ledger();
  EXPECT_EQ(l["sum"], player()["balance"]["chips"]);
  EXPECT_EQ(client.call("wheel/info").data()["wheel"]["next"], next);
}

TEST_F(Rewards, CashStepsAreClaimedInOrderOnceReached) {
  EXPECT_EQ(client.call("wheel/cash").code(), 5003);  // progress 0 < 10
  for (int i = 0; i < 10; ++i) ASSERT_EQ(client.call("wheel/play", ad("0.001")).code(), 0);
  // Read after the ten spins, so that the 3000 is the step's payment alone.
  int64_t before = player()["balance"]["chips"];
  Answer a = client.call("wheel/cash");
  ASSERT_EQ(a.code(), 0) << a.http.body;
  EXPECT_EQ(a.data()["wheel"]["cash_progress"], 1);
  EXPECT_EQ(a.data()["balance"]["chips"].get<int64_t>(), before + 3000);
  EXPECT_EQ(ledger()["rows"].back()["reason"], "wheel_step");
  EXPECT_EQ(client.call("wheel/cash").code(), 5003);  // step 2 needs 30
}

TEST_F(Rewards, SpinsStopAtTheDailyLimitAndComeBackTheNextDay) {
  int remain = login["wheel"]["remain"];
  for (int i = 0; i < remain; ++i) ASSERT_EQ(client.call("wheel/play", ad("0.001")).code(), 0);
  Answer refused = client.call("wheel/play", ad("0.001"));
  EXPECT_EQ(refused.code(), 5001);
  advance(24 * 3600);
  Answer next = client.call("wheel/info");
  EXPECT_EQ(next.data()["wheel"]["remain"], remain);
  EXPECT_EQ(next.data()["wheel"]["progress"], remain);  // the bar keeps its spins
}

TEST_F(Rewards, ADrawSpendsAKeyAndPaysThePrizeAnnouncedBeforeIt) {
  EXPECT_EQ(client.call("order/wheel", ad("0.001")).code(), 5101);  // no key yet
  advance(60);
  Params plot = {{"index", "1"}};
  for (auto& p : farmtest::adReport()) plot.push_back(p);
  ASSERT_EQ(client.call("land/claim", plot).code(), 0);
  Answer o = client.call("order/complete");
  ASSERT_EQ(o.code(), 0) << o.http.body;
  // Must be read before the draw. It counts from 1, so 2 stands for prize[1], 3000 chips.
  int order = o.data()["order"]["next_reward_order"];
  const int64_t prize[] = {500, 3000, 800, 1000, 5000, 1500, 2000, 10000};
  int64_t before = player()["balance"]["chips"];
  Answer d = client.call("order/wheel", ad("0.001"));
  ASSERT_EQ(d.code(), 0) << d.http.body;
  EXPECT_EQ(d.data()["prize"], order);
  EXPECT_EQ(d.data()["chips"], prize[order - 1]);
  EXPECT_EQ(d.data()["order"]["key"], 0);
  EXPECT_EQ(d.data()["balance"]["chips"].get<int64_t>(), before + prize[order - 1]);
  eng::Json last = ledger()["rows"].back();
  EXPECT_EQ(last["path"], "order/wheel");
  EXPECT_EQ(last["delta"], prize[order - 1]);
  EXPECT_EQ(client.call("order/wheel", ad("0.001")).code(), 5101);
}

TEST(RewardsFirstDay, WithoutFirstDayOffersSignInAndThePiggyBankOpenOnTheSecondDay) {
  // Built here rather than by the fixture, whose servers start without rule overrides.
  Servers servers(":memory:", {{"first_day_offers", false}});
  GameClient client{servers.api(), farmtest::devSettings()};
  Answer a = client.guestLogin();
  ASSERT_EQ(a.code(), 0);
  EXPECT_EQ(a.data()["sign"]["status"], 2);
  EXPECT_EQ(a.data()["chips_box"]["chance"], 0);
  EXPECT_EQ(client.call("sign/claim", farmtest::adReport()).code(), 4001);
  servers.controlPost("clock", {{"advance_s", 24 * 3600}});
  // Logging in again with the stored token fetches the state as it stands after the clock moved a
  // day.
  Answer next = client.call("user/auto_login", {{"timezone", ""}, {"language", ""}, {"device_info", ""}});
  EXPECT_EQ(next.data()["sign"]["status"], 1);
  EXPECT_EQ(next.data()["sign"]["now_days"], 1);
  EXPECT_EQ(next.data()["chips_box"]["chance"], 1);
  Answer s = client.call("sign/claim", farmtest::adReport());
  ASSERT_EQ(s.code(), 0);
  EXPECT_EQ(s.data()["chips"], 500);
}

}  // namespace
