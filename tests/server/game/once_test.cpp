// Exactly once and the bounds of what the client may claim: a request sent again byte for byte
// (the transport resends a failed attempt with the same stamp and so the same signature) is
// answered as the first time and carried out once; amounts the client reports are bounded and
// every chip sum is checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>

#include "tests/server/support/support.h"

using farmtest::Answer;
using farmtest::GameClient;
using farmtest::Params;
using farmtest::Servers;

namespace {

Params withAd(Params own, const std::string& worth = "0.01") {
  for (auto [k, v] : farmtest::adReport()) own.emplace_back(k, k == "network_worth" ? worth : v);
  return own;
}

struct Once : ::testing::Test {
  explicit Once(eng::Json rules = {{"initial_chips", 200000}, {"initial_keys", 3}}, std::string db = ":memory:")
      : db_path(std::move(db)), rule_overrides(std::move(rules)) {}
  std::string db_path;
  eng::Json rule_overrides;
  std::unique_ptr<Servers> servers = std::make_unique<Servers>(db_path, rule_overrides);
  GameClient client{servers->api(), farmtest::devSettings()};

  void SetUp() override { ASSERT_EQ(client.guestLogin().code(), 0); }
  eng::Json player() { return servers->controlGet("player?user=" + client.user_id); }
  eng::Json ledger() { return servers->controlGet("ledger?user=" + client.user_id); }
  void advance(int64_t s) { servers->controlPost("clock", {{"advance_s", s}}); }
  // One request, signed once: send() it as often as wanted, byte for byte the same.
  struct Signed {
    std::string path;
    Params all;
    std::string signature;
  };
  Signed sign(const std::string& path, const Params& own) {
    Params all = client.common();
    all.insert(all.end(), own.begin(), own.end());
    return {path, all, farmtest::gameSignature(client.token, all, client.settings.sign_key)};
  }
  Answer send(const Signed& s) { return client.raw(s.path, "POST", s.all, &client.token, s.signature); }
  size_t rowsOf(const std::string& signature) {
    size_t n = 0;
    eng::Json l = ledger();
    for (const auto& row : l["rows"]) n += row["request"] == signature;
    return n;
  }
};

// Every path that pays, spends or moves a counter, in an order in which each one succeeds.
TEST_F(Once, EveryRewardAndWithdrawalSentTwiceIsCarriedOutOnceAndAnsweredTheSameBothTimes) {
  struct Case {
    const char* path;
    Params own;
    bool pays;                      // moves the balance: ledger rows of its own
    std::function<void()> prepare;  // brings the player to where the request succeeds
  };
  auto friends = [&](int n, double amount) {
    for (int i = 0; i < n; ++i) {
      std::string id = servers->controlPost("invite_friend", {{"user", client.user_id}, {"nickname", "f"}})["friend"];
      servers->controlPost("invite_activate", {{"user", client.user_id}, {"friend", id}, {"amount", amount}});
    }
  };
  const std::vector<Case> cases = {
      {"sign/claim", withAd({}), true, nullptr},
      {"chips_box/claim", {}, true, nullptr},  // the sign-in filled it
      {"land/unlock", withAd({{"index", "2"}}), true, nullptr},
      {"land/claim", withAd({{"index", "1"}}), true, [&] { advance(60); }},
      {"land/water", withAd({{"index", "1"}}), true, nullptr},
      {"land/claim_all", withAd({}), true, nullptr},
      {"land/manure", withAd({}), true, nullptr},
      {"game/manure", withAd({}), true, nullptr},
      {"bubble/claim", withAd({}), true, nullptr},
      {"bubble/no_ad", {}, true, nullptr},
      {"online_rp/claim", {}, true, nullptr},
      {"order/complete", {}, false, nullptr},  // two harvests fulfil the first order: a key
      {"line/claim", withAd({}), true, nullptr},
      {"line/no_ad", {}, true, nullptr},
      {"time/claim", withAd({}), true, nullptr},
      {"time/no_ad", {}, true, nullptr},
      {"wheel/play", withAd({}), true, nullptr},
      {"wheel/cash", {}, true,
       [&] {
         for (int i = 0; i < 9; ++i) ASSERT_EQ(client.call("wheel/play", withAd({})).code(), 0);
       }},
      {"order/wheel", withAd({}), true, nullptr},
      {"cash/apply", {{"order", "1"}}, true, nullptr},
      {"cash/reward", withAd({}), true, nullptr},
      {"custom_invite/redeem", {{"order", "1"}}, false, [&] { friends(1, 1.0); }},
      {"custom_invite/small_task_claim", {{"order", "1"}}, false, nullptr},
      {"custom_invite/large_task_claim", {}, false, [&] { friends(9, 0.1); }},
      {"guide/complete", {{"index", "3"}}, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.prepare) c.prepare();
    Signed s = sign(c.path, c.own);
    Answer first = send(s);
    ASSERT_EQ(first.code(), 0) << first.http.body;
    eng::Json state = player(), rows = ledger();
    Answer again = send(s);
    EXPECT_EQ(again.http.body, first.http.body);
    EXPECT_EQ(ledger(), rows);
    EXPECT_EQ(player(), state);
    if (c.pays) {
      EXPECT_GT(rowsOf(s.signature), 0u);
    }
  }
  EXPECT_EQ(ledger()["sum"], player()["balance"]["chips"]);
}

// The transport's case: the change is committed, the answer lost on the way; the resend gets
// the answer the first attempt should have had, and nothing is paid twice.
TEST_F(Once, AResendAfterALostAnswerGetsThatAnswerAndPaysNothingMore) {
  servers->controlPost("fault", {{"path", "bubble/claim"}, {"count", 1}, {"drop", true}, {"apply", true}});
  Signed s = sign("bubble/claim", withAd({}));
  Answer lost = send(s);
  EXPECT_FALSE(lost.http.transport_ok && lost.http.status == 200 && lost.code() == 0);
  size_t rows = ledger()["rows"].size();
  int remain = player()["bubble"]["remain"];
  Answer resent = send(s);
  ASSERT_EQ(resent.code(), 0) << resent.http.body;
  EXPECT_EQ(resent.data()["bubble"]["remain"], remain);
  EXPECT_EQ(ledger()["rows"].size(), rows);
  EXPECT_EQ(rowsOf(s.signature), 1u);
  // A refused request keeps no answer: sent again once the refusal no longer holds, it runs.
  Signed early = sign("land/claim", withAd({{"index", "1"}}));
  EXPECT_EQ(send(early).code(), 2002);
  advance(60);
  EXPECT_EQ(send(early).code(), 0);
  // Another path with the same parameters and stamp has the same signature: still its own request.
  Params own = withAd({});
  Signed wheel = sign("wheel/play", own);
  Signed line{"line/claim", wheel.all, wheel.signature};
  EXPECT_EQ(send(wheel).code(), 0);
  Answer l = send(line);
  ASSERT_EQ(l.code(), 0) << l.http.body;
  EXPECT_EQ(l.data()["chips"], 400);
  // A read is answered afresh: the second answer shows the friend invited in between.
  Signed info = sign("custom_invite/info", {});
  Answer before = send(info);
  ASSERT_EQ(before.code(), 0) << before.http.body;
  servers->controlPost("invite_friend", {{"user", client.user_id}, {"nickname", "f"}});
  Answer after = send(info);
  EXPECT_EQ(after.data()["custom_invite"]["invites"].size(), before.data()["custom_invite"]["invites"].size() + 1)
      << after.http.body;
}

struct OnceBounded : Once {
  OnceBounded() : Once({{"once_answers_max", 2}, {"once_window_s", 600}}) {}
};

// The stored answers are bounded per player, by count and by age; past the bound a resend is a
// new request again.
TEST_F(OnceBounded, OnlyTheNewestAnswersWithinTheWindowAreKept) {
  Signed a = sign("bubble/no_ad", {});
  ASSERT_EQ(send(a).code(), 0);
  int remain = player()["bubble"]["remain"];
  EXPECT_EQ(send(a).code(), 0);
  EXPECT_EQ(player()["bubble"]["remain"], remain) << "within the bound: answered again";
  for (int i = 0; i < 2; ++i) ASSERT_EQ(client.call("line/no_ad").code(), 0);
  EXPECT_EQ(servers->host->game().store().answerCount(client.user_id).value(), 2);
  ASSERT_EQ(send(a).code(), 0);
  EXPECT_EQ(player()["bubble"]["remain"], remain - 1) << "pushed out by two newer answers";

  Signed b = sign("bubble/no_ad", {});
  ASSERT_EQ(send(b).code(), 0);
  advance(601);
  ASSERT_EQ(send(b).code(), 0);
  EXPECT_EQ(player()["bubble"]["remain"], remain - 3) << "older than the window";
}

struct OnceOnFile : Once {
  static std::string file() {
    auto dir = std::filesystem::temp_directory_path() / ("farm-once-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return (dir / "once.db").string();
  }
  OnceOnFile() : Once({{"bubble_daily", 100}, {"once_answers_max", 1000}}, file()) {}
  ~OnceOnFile() override {
    servers.reset();
    std::filesystem::remove_all(std::filesystem::path(db_path).parent_path());
  }
};

TEST_F(OnceOnFile, StoredAnswersSurviveARestart) {
  Signed s = sign("bubble/claim", withAd({}));
  Answer first = send(s);
  ASSERT_EQ(first.code(), 0) << first.http.body;
  eng::Json rows = ledger();
  servers.reset();
  servers = std::make_unique<Servers>(db_path, rule_overrides);
  client.base = servers->api();
  EXPECT_EQ(send(s).http.body, first.http.body);
  EXPECT_EQ(ledger(), rows);
}

// Requests of one player run one at a time, those of different players side by side: nothing
// is lost between them, and a request sent many times at once is still carried out once.
TEST_F(OnceOnFile, ConcurrentRequestsOfOnePlayerAndOfManyAreEachCarriedOutOnce) {
  const int kThreads = 8, kEach = 6;
  std::vector<GameClient> others;
  for (int t = 0; t < kThreads; ++t) {
    others.emplace_back(servers->api(), farmtest::devSettings(), "parallel-" + std::to_string(t));
    ASSERT_EQ(others.back().guestLogin().code(), 0);
  }
  int remain = player()["bubble"]["remain"];
  Signed twice = sign("line/no_ad", {});
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      GameClient mine(client.base, client.settings, client.udid);  // the same player
      mine.token = client.token;
      for (int i = 0; i < kEach; ++i) {
        Params all = {{"udid", client.udid}, {"bundle_id", client.settings.current().bundle_id}, {"version", "5"},
                      {"timestamp", std::to_string(2000000000 + t * 100 + i)}};
        if (mine.raw("bubble/no_ad", "POST", all, &mine.token,
                     farmtest::gameSignature(mine.token, all, mine.settings.sign_key))
                .code() != 0)
          ++failures;
        if (others[size_t(t)].call("bubble/no_ad").code() != 0) ++failures;
        if (send(twice).code() != 0) ++failures;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(player()["bubble"]["remain"], remain - kThreads * kEach);
  EXPECT_EQ(rowsOf(twice.signature), 1u);
  EXPECT_EQ(ledger()["sum"], player()["balance"]["chips"]);
  for (GameClient& o : others) {
    eng::Json p = servers->controlGet("player?user=" + o.user_id);
    EXPECT_EQ(p["bubble"]["remain"], remain - kEach);
    EXPECT_EQ(servers->controlGet("ledger?user=" + o.user_id)["sum"], p["balance"]["chips"]);
  }
}

struct Bounds : Once {
  explicit Bounds(eng::Json rules = nullptr) : Once(std::move(rules)) {}
  // The segment the next spin stops on and what it pays per yuan of the video (0: a cash one).
  double nextFactor() {
    const double factor[] = {1, 0, 2, 0, 3, 0};
    return factor[player()["wheel"]["next"].get<int>() - 1];
  }
};

// "network_worth" is the client's word: read within [0, network_worth_max] (1 yuan by default);
// what is not a finite number is refused.
TEST_F(Bounds, TheVideoRevenueOfASpinIsReadWithinItsRange) {
  const struct {
    const char* worth;
    double read;  // yuan the spin counts; -1: refused with 1004
  } cases[] = {{"0.0123", 0.0123}, {"1e12", 1},  {"-5000", 0},  {"1e300", 1},  {"3e14", 1},
               {"nan", -1},        {"inf", -1},  {"1e999", -1}, {"0x10", -1}, {"", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.worth);
    double factor = nextFactor();
    int64_t before = player()["balance"]["chips"];
    size_t rows = ledger()["rows"].size();
    Answer a = client.call("wheel/play", withAd({}, c.worth));
    if (c.read < 0) {
      EXPECT_EQ(a.code(), 1004) << a.http.body;
      EXPECT_EQ(ledger()["rows"].size(), rows);
      continue;
    }
    ASSERT_EQ(a.code(), 0) << a.http.body;
    int64_t paid = a.data()["balance"]["chips"].get<int64_t>() - before;
    if (factor > 0) {
      EXPECT_EQ(paid, int64_t(c.read * factor * 10000 + 0.5));
    }
    EXPECT_LE(paid, 30000);
    EXPECT_GE(paid, 0);
  }
  EXPECT_EQ(ledger()["sum"], player()["balance"]["chips"]);
}

struct HugeWheel : Bounds {
  // Every segment pays 4e14 yuan, 4e18 chips: the third spin would pass 2^63.
  static eng::Json rules() {
    eng::Json items = eng::Json::array(), steps = eng::Json::array();
    for (int i = 1; i <= 6; ++i) items.push_back({{"order", i}, {"type", "cash"}, {"amount", 4e14}});
    for (int target : {10, 30, 60, 137}) steps.push_back({{"target", target}, {"cash", 1}});
    return {{"wheel", {{"items", items}, {"cash", steps}}}};
  }
  HugeWheel() : Bounds(rules()) {}
};

TEST_F(HugeWheel, ASumBeyondTheBalancesRangeIsRefusedAndChangesNothing) {
  ASSERT_EQ(client.call("wheel/play", withAd({})).code(), 0);
  ASSERT_EQ(client.call("wheel/play", withAd({})).code(), 0);
  eng::Json state = player(), rows = ledger();
  Answer a = client.call("wheel/play", withAd({}));
  EXPECT_EQ(a.code(), 1005) << a.http.body;
  EXPECT_EQ(player(), state);
  EXPECT_EQ(ledger(), rows);
  EXPECT_EQ(ledger()["sum"], player()["balance"]["chips"]);
  EXPECT_GT(ledger()["sum"].get<int64_t>(), int64_t(8e18));
}

struct Daily : Bounds {
  Daily() : Bounds({{"daily_ad_limit", 3}, {"first_day_offers", true}}) {}
};

// Daily limits hold on the server: the day's videos, the online reward's countdown, and a
// clock set back does not open the day again.
TEST_F(Daily, TheServerKeepsTheDaysVideosTheOnlineCountdownAndADayThatNeverRunsBack) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(client.call("bubble/claim", withAd({})).code(), 0);
  int remain = player()["bubble"]["remain"];
  EXPECT_EQ(client.call("bubble/claim", withAd({})).code(), 3006);
  EXPECT_EQ(player()["bubble"]["remain"], remain);
  EXPECT_EQ(player()["count"]["daily_ad_count"], 3);
  EXPECT_EQ(client.call("bubble/no_ad").code(), 0) << "no video, no limit";

  ASSERT_EQ(client.call("online_rp/claim").code(), 0);
  EXPECT_EQ(client.call("online_rp/claim").code(), 3007);
  advance(25);
  EXPECT_EQ(client.call("online_rp/claim").code(), 3007);
  advance(5);
  EXPECT_EQ(client.call("online_rp/claim").code(), 0);

  Answer signed_in = client.call("sign/claim", withAd({}));
  EXPECT_EQ(signed_in.code(), 3006) << "a video claim, and the day's videos are used up";
  advance(24 * 3600);
  ASSERT_EQ(client.call("sign/claim", withAd({})).code(), 0);
  advance(-24 * 3600);  // the clock goes back a day
  EXPECT_EQ(client.call("sign/claim", withAd({})).code(), 4001) << "no second sign-in";
  EXPECT_EQ(client.call("wheel/info").code(), 0);
  EXPECT_EQ(player()["count"]["daily_ad_count"], 1) << "the counters were not reset again";
  advance(48 * 3600);
  EXPECT_EQ(client.call("sign/claim", withAd({})).code(), 0) << "a later day opens as usual";
}


struct Memory : Once {
  Memory() : Once({{"cache_players_max", 3}}) {}
};

// At most `cache_players_max` players are held in memory; one dropped is read back intact on
// its next request. The risk token of "cut", kept in the player's state, is bounded too.
TEST_F(Memory, ThePlayersHeldAndTheRiskTokenAreBounded) {
  ASSERT_EQ(client.call("bubble/no_ad").code(), 0);
  int remain = player()["bubble"]["remain"];
  for (int i = 0; i < 10; ++i) {
    GameClient other(servers->api(), farmtest::devSettings(), "memory-udid-" + std::to_string(i));
    ASSERT_EQ(other.guestLogin().code(), 0);
    ASSERT_EQ(other.call("bubble/no_ad").code(), 0);
    EXPECT_LE(servers->host->game().cachedPlayers(), 3u);
  }
  Answer back = client.call("bubble/no_ad");
  ASSERT_EQ(back.code(), 0) << back.http.body;
  EXPECT_EQ(back.data()["bubble"]["remain"], remain - 1);
  EXPECT_LE(servers->host->game().cachedPlayers(), 3u);

  EXPECT_EQ(client.call("cut", {{"type", "ali"}, {"token", std::string(4096, 't')}}).code(), 0);
  EXPECT_EQ(client.call("cut", {{"type", "ali"}, {"token", std::string(4097, 't')}}).code(), 1004);
  EXPECT_EQ(client.call("cut", {{"type", "ali"}, {"token", std::string(60000, 't')}}).code(), 1004);
}

}  // namespace
