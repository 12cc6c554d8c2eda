// Cash redemption on the local game server: the tier rules of the configuration, a ledger row
// per change and the history of withdrawals.
#include <gtest/gtest.h>

#include <ctime>

#include "tests/server/support/support.h"

using farmtest::Answer;
using farmtest::GameClient;
using farmtest::Params;
using farmtest::Servers;

namespace {

// Tier 1 (0.3 yuan, 3000 chips), 2 (1 yuan, 10000) and 3 (5 yuan, 50000); tier 1 needs 2 videos
// on day 1, 3 on day 2 and 4 from day 3 on.
eng::Json rules(int initial_chips) {
  // Only the starting chips vary between the fixtures. day_3 is the last condition, which the test
  // of the day index relies on for days 4 and 5.
  return {{"initial_chips", initial_chips},
          {"first_day_offers", false},
          {"cash",
           {{"condition",
             {{"day_1", {{{"order", 1}, {"type", "ad"}, {"amount", 2}}, {{"order", 2}, {"type", "ad"}, {"amount", 0}}}},
              {"day_2", {{{"order", 1}, {"type", "ad"}, {"amount", 3}}, {{"order", 2}, {"type", "ad"}, {"amount", 0}}}},
              {"day_3", {{{"order", 1}, {"type", "ad"}, {"amount", 4}}, {{"order", 2}, {"type", "ad"}, {"amount", 0}}}}}},
            {"list",
             {{{"order", 1}, {"chips", 3000}, {"cash", 0.3}},
              {{"order", 2}, {"chips", 10000}, {"cash", 1}},
              {{"order", 3}, {"chips", 50000}, {"cash", 5}},
              {{"order", 187}, {"chips", 1000}, {"cash", 0.1}}}}}}};
}

// The servers are declared before the client, because the client is built from their address. The
// constructor's default lets gtest create the fixture without arguments, while PoorCash passes 0.
struct Cash : ::testing::Test {
  explicit Cash(int chips = 20000) : servers(":memory:", rules(chips)) {}
  Servers servers;
  GameClient client{servers.api(), farmtest::devSettings()};
  int stamp = 0;

  void SetUp() override { ASSERT_EQ(client.guestLogin().code(), 0); }
  eng::Json player() { return servers.controlGet("player?user=" + client.user_id); }
  eng::Json ledger() { return servers.controlGet("ledger?user=" + client.user_id); }
  // Moves the server's clock only; signedOnce goes on stamping with the local time.
  void advance(int64_t s) { servers.controlPost("clock", {{"advance_s", s}}); }
  // Each call its own stamp, so that two withdrawals within a second are not one resent.
  Params signedOnce(Params own) {
    // The stamp grows with each call: two calls in the same second T send T+1 and then T+2, so
    // their signatures differ as well.
    Params all = client.common();
    for (auto& [k, v] : all)
      if (k == "timestamp") v = std::to_string(std::time(nullptr) + ++stamp);
    all.insert(all.end(), own.begin(), own.end());
    return all;
  }
  Answer send(const std::string& path, const Params& all) {
    // Signs exactly the given list and adds no time of its own, so sending the same Params twice
    // repeats the same request.
    return client.raw(path, "POST", all, &client.token, farmtest::gameSignature(client.token, all, client.settings.sign_key));
  }
  Answer apply(int order) { return send("cash/apply", signedOnce({{"order", std::to_string(order)}})); }
  Answer reward() { return send("cash/reward", signedOnce(farmtest::adReport())); }
  void watchVideos(int n) {
    // A wheel play with an ad report counts as one video. Tests read the balance after this call,
    // so that whatever a play pays is not mistaken for part of a withdrawal.
    for (int i = 0; i < n; ++i) ASSERT_EQ(client.call("wheel/play", farmtest::adReport()).code(), 0);
  }
  int64_t chips() { return player()["balance"]["chips"].get<int64_t>(); }
};

struct PoorCash : Cash {
  PoorCash() : Cash(0) {}
};

TEST_F(Cash, AWithdrawalPaysTheTierOnceADayInTheLedgerAndTheHistory) {
  watchVideos(2);
  int64_t before = chips();
  Answer a = apply(1);
  ASSERT_EQ(a.code(), 0) << a.http.body;
  EXPECT_EQ(a.data()["balance"]["chips"].get<int64_t>(), before - 3000);
  // The counts are the withdrawals left today: tier 1 falls from 1 to 0 and the others keep
  // theirs.
  EXPECT_EQ(a.data()["cash"]["count"].dump(), R"({"1":0,"2":1,"3":1,"187":1})");
  EXPECT_EQ(a.data()["cash"]["day_count"], 1);
  eng::Json last = ledger()["rows"].back();
  EXPECT_EQ(last["reason"], "cash");
  EXPECT_EQ(last["delta"], -3000);
  EXPECT_EQ(last["path"], "cash/apply");
  EXPECT_EQ(ledger()["sum"].get<int64_t>(), chips());

  EXPECT_EQ(apply(1).code(), 6002);  // used up today
  EXPECT_EQ(chips(), before - 3000);

  advance(24 * 3600);
  // Day 2 asks for three videos where day 1 asked for two; yesterday's do not count.
  watchVideos(3);
  Answer next = apply(1);
  ASSERT_EQ(next.code(), 0) << next.http.body;
  EXPECT_EQ(next.data()["cash"]["day_count"], 2);

  eng::Json h = client.call("cash/history").data()["cash_history"];
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0]["cash_id"], 2);  // newest first
  EXPECT_EQ(h[1]["cash_id"], 1);
  EXPECT_EQ(h[0]["cash"], 0.3);
  EXPECT_EQ(h[0]["chips"], 3000);
  EXPECT_EQ(h[0]["status"], 1);  // being paid out
  EXPECT_EQ(h[1]["status"], 3);  // a day old: paid
}

TEST_F(Cash, AResentWithdrawalIsAnsweredAgainWithoutPayingTwice) {
  watchVideos(2);
  // Built once and sent twice, with the same timestamp and signature. Calling apply(1) again would
  // be a new withdrawal and be refused with 6002.
  Params once = signedOnce({{"order", "1"}});
  Answer first = send("cash/apply", once);
  ASSERT_EQ(first.code(), 0) << first.http.body;
  size_t rows = ledger()["rows"].size();
  Answer again = send("cash/apply", once);
  ASSERT_EQ(again.code(), 0) << again.http.body;
  EXPECT_EQ(again.data(), first.data());
  EXPECT_EQ(ledger()["rows"].size(), rows);
  EXPECT_EQ(client.call("cash/history").data()["cash_history"].size(), 1u);
}

// The rows share one player, so the single video of the first row stays watched: one of the two
// that tier 1 needs. Tier 2 is refused although 20000 chips would cover its 10000, because tier 1
// has not been withdrawn yet. Orders 9 and 0 are not in the list at all.
TEST_F(Cash, RefusalsChangeNothing) {
  struct Case {
    const char* what;
    int order;
    int videos;
    int code;
  } cases[] = {
      {"videos missing", 1, 1, 6004}, {"not the first tier", 2, 0, 6003}, {"unknown tier", 9, 0, 6001},
      {"tier 187", 187, 0, 6002},     {"order 0", 0, 0, 6001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    watchVideos(c.videos);
    int64_t before = chips();
    size_t rows = ledger()["rows"].size();
    Answer a = apply(c.order);
    EXPECT_EQ(a.code(), c.code) << a.http.body;
    EXPECT_EQ(chips(), before);
    EXPECT_EQ(ledger()["rows"].size(), rows);
    EXPECT_EQ(player()["cash"]["count"]["1"], 1);
  }
  EXPECT_TRUE(client.call("cash/history").data()["cash_history"].empty());
}

TEST_F(PoorCash, NotEnoughChipsIsRefused) {
  int64_t before = chips();
  // Starting with 0 chips need not mean a balance of 0 after the login, so the test only requires
  // less than the price of tier 1.
  ASSERT_LT(before, 3000);
  // No video was watched either, so 6005 instead of 6004 shows that the chips are checked before
  // the videos.
  EXPECT_EQ(apply(1).code(), 6005);
  EXPECT_EQ(chips(), before);
}

TEST_F(Cash, TheDayIndexCountsServerDaysAndItsRulesStopAtDayThree) {
  struct Case {
    int day, videos_needed;
  } cases[] = {{1, 2}, {2, 3}, {3, 4}, {4, 4}, {5, 4}};
  // Each day tries one video short of the limit and then exactly at it: on day 1, one video gives
  // 6004 and the second lets the withdrawal through. Five withdrawals cost 15000, which the 20000
  // starting chips cover.
  for (const Case& c : cases) {
    SCOPED_TRACE("day " + std::to_string(c.day));
    EXPECT_EQ(player()["cash"]["day_count"], c.day);
    watchVideos(c.videos_needed - 1);
    EXPECT_EQ(apply(1).code(), 6004);
    watchVideos(1);
    EXPECT_EQ(apply(1).code(), 0);
    advance(24 * 3600);
    client.call("wheel/info");  // the first request of the day resets the counts
  }
}

TEST_F(Cash, TheProgressRewardPaysOnceWithinItsWindowAfterAWithdrawal) {
  EXPECT_EQ(reward().code(), 6006);  // no withdrawal yet
  watchVideos(2);
  ASSERT_EQ(apply(1).code(), 0);
  int64_t before = chips();
  int ads = player()["count"]["daily_ad_count"];
  Answer a = reward();
  ASSERT_EQ(a.code(), 0) << a.http.body;
  EXPECT_EQ(a.data()["chips"], 500);
  EXPECT_EQ(a.data()["balance"]["chips"].get<int64_t>(), before + 500);
  EXPECT_EQ(ledger()["rows"].back()["reason"], "cash_reward");
  EXPECT_EQ(player()["count"]["daily_ad_count"], ads + 1);
  EXPECT_EQ(reward().code(), 6006);  // once

  // The second withdrawal opens a new window, so the refusal below comes from the time and not
  // from the reward already taken. 1801 seconds is one more than half an hour.
  ASSERT_EQ(apply(2).code(), 0);
  advance(1801);
  EXPECT_EQ(reward().code(), 6006);  // the window is over
}

}  // namespace
