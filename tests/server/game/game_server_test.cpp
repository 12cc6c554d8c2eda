/*
 * Exercises the game server over HTTP and compares what it answers with what it recorded. The
 * fixture starts the servers and logs a guest in; a test then sends signed calls and checks the
 * answer's envelope against the player state and ledger read back through a separate control
 * interface. That interface also moves the server's clock and queues faults, so a day's wait costs
 * no time. State carries over from one call to the next, so the order of calls within a test
 * matters. The binary tests instead fork the built program and learn its port from the first line
 * it prints.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/base/log.h"
#include "tests/server/support/support.h"

using farmtest::Answer;
using farmtest::GameClient;
using farmtest::Params;
using farmtest::Servers;

namespace {

// Parameters for a call about one plot, with the ad report appended. The index counts from 1,
// while the answers' arrays count from 0: plot(1) is lands[0] and storage[0].
Params plot(int index) {
  Params p = {{"index", std::to_string(index)}};
  for (auto& a : farmtest::adReport()) p.push_back(a);
  return p;
}

// The servers member must stay ahead of client, whose initializer takes the address from
// servers.api(). A fatal failure of the login in SetUp keeps the test body from running, so a body
// can rely on a valid token and user_id.
struct Game : ::testing::Test {
  Servers servers;
  GameClient client{servers.api(), farmtest::devSettings()};
  void SetUp() override { ASSERT_EQ(client.guestLogin().code(), 0); }
  // State as the server holds it at the moment of the call, looked up by the user_id of the latest
  // login. It needs no signature or token, so it still works when game calls are refused or
  // faulted.
  eng::Json player() { return servers.controlGet("player?user=" + client.user_id); }
  eng::Json ledger() { return servers.controlGet("ledger?user=" + client.user_id); }
  // Moves the server's clock forward without waiting. Moves add up within a test: advance(60)
  // twice is two minutes.
  void advance(int64_t s) { servers.controlPost("clock", {{"advance_s", s}}); }
};

}  // namespace

// Pins the helper to outside digests, since the other tests sign with it and a mistake shared by
// helper and server would go unseen. The parameters are passed unsorted on purpose: the signed
// text has them ordered by name.
TEST(Signing, HelperMatchesKnownSha1AndMd5Vectors) {
  // Expected digests computed with sha1sum and md5sum over the texts in the comments.
  // "tok123bundle_id=com.example.farm.one&index=1&timestamp=1700000000&udid=u1&version=5" + key
  EXPECT_EQ(farmtest::gameSignature("tok123",
                                    {{"udid", "u1"}, {"bundle_id", "com.example.farm.one"}, {"version", "5"},
                                     {"timestamp", "1700000000"}, {"index", "1"}},
                                    "oSaEdtSgKKdzdw8ntxJRDpIJ7FyGeKEt"),
            "df4919c985a720816d103bd5dd6b4356a4bcc9f6");
  // Values are signed unescaped: "a=x&b=1&c=v=w&dkey".
  EXPECT_EQ(farmtest::gameSignature("", {{"c", "v=w&d"}, {"b", "1"}, {"a", "x"}}, "key"),
            "aace8cd10ab432a11aa3439fcd724090f8c49545");
  // "a=x%20y&b=2&app_key=" + key + secret, lower-cased.
  EXPECT_EQ(farmtest::adminSignature({{"b", "2"}, {"a", "x y"}}, "mX9hLsOMq2evH964", "ZRa87frGqD3OecD57XeBBhjQezytolLZ"),
            "104D42E6CCC8E7957D0B7AB5D1FCC793");
  // An empty value contributes only its name: "empty&name=%40me&app_key=...".
  EXPECT_EQ(farmtest::adminSignature({{"name", "@me"}, {"empty", ""}}, "mX9hLsOMq2evH964",
                                     "ZRa87frGqD3OecD57XeBBhjQezytolLZ"),
            "462769E69377A214C797C2BA2F6E1A50");
}

// Checks the shape of a login answer and which player a device gets. The fixture has already
// logged in once, so this is a repeated login of the same device.
TEST_F(Game, GuestLoginAnswersTheWholePlayerState) {
  Answer a = client.guestLogin();
  ASSERT_EQ(a.code(), 0);
  EXPECT_EQ(a.http.status, 200);
  EXPECT_TRUE(a.envelope["time"].is_number_integer());
  eng::Json d = a.data();
  for (const char* m : {"user_id", "authorization", "balance", "date", "country", "country_code", "weixin", "land",
                        "bubble", "wheel", "chips_box", "online", "order", "count", "guide", "abtest_tags", "cash",
                        "sign", "verification_check"})
    EXPECT_TRUE(d.contains(m)) << m;
  EXPECT_EQ(d["land"]["lands"].size(), 9u);
  EXPECT_EQ(d["land"]["storage"].size(), 9u);
  // The login itself plants plot 1, so it has a planting time from the start; plot 2 is still
  // locked and reads 0.
  EXPECT_GT(d["land"]["lands"][0]["timestamp"].get<int64_t>(), 0);
  EXPECT_EQ(d["land"]["lands"][1]["timestamp"], 0);
  EXPECT_EQ(d["land"]["water"]["count"], 0);
  EXPECT_EQ(d["sign"]["status"], 1);
  // The next wheel position counts from 1 and has to name one of the six wheel items in the
  // configuration.
  EXPECT_GE(d["wheel"]["next"].get<int>(), 1);
  EXPECT_LE(d["wheel"]["next"].get<int>(), 6);
  EXPECT_EQ(d["date"].get<std::string>().size(), 10u);
  // The same device logs in to the same player.
  std::string first = client.user_id;
  // The user_id is taken before logging in again because each login may overwrite it in the
  // client. A different device name with the same settings must yield a different player.
  ASSERT_EQ(client.guestLogin().code(), 0);
  EXPECT_EQ(client.user_id, first);
  EXPECT_NE(GameClient(servers.api(), client.settings, "other-device").guestLogin().data()["user_id"], first);
}

TEST_F(Game, ConfigurationCarriesEveryPart) {
  Answer a = client.call("configs");
  ASSERT_EQ(a.code(), 0) << a.http.body;
  eng::Json c = a.data()["configs"];
  // Nine entries, one per plot, matching the nine lands and storage places of the login answer.
  EXPECT_EQ(c["land"]["cd"].size(), 9u);
  EXPECT_EQ(c["land"]["grow_cd"].size(), 9u);
  EXPECT_LE(c["land"]["cd"][0].get<int>(), 120);  // first harvest within two minutes
  EXPECT_EQ(c["wheel"]["items"].size(), 6u);
  EXPECT_GE(c["wheel"]["cash"].size(), 4u);
  EXPECT_EQ(c["order_wheel"].size(), 8u);
  for (const char* u : {"video", "inter", "native", "full", "banner"})
    EXPECT_TRUE(c["ad_unit"][u]["custom"]["X"][0].is_string()) << u;
  EXPECT_TRUE(c["cash"]["condition"].contains("day_1"));
  EXPECT_TRUE(c["cash"]["list"].is_array());
  EXPECT_TRUE(c["other_limit"]["daily_ad"].is_number_integer());
  EXPECT_TRUE(c["custom_invite"].is_object());
}

// Sends one claim in many spoiled forms and checks that each gets its own code while player and
// ledger stay as they were. In the cases about parameters the spoiled set is signed again, so the
// refusal comes from the parameter and not from the signature.
TEST_F(Game, RefusedRequestsAnswerAnErrorAndChangeNothing) {
  advance(61);  // plot 1 is ripe, so a wrongly accepted claim would show
  eng::Json before = player();
  Params all = client.common();
  for (auto& p : plot(1)) all.push_back(p);
  // This signature is sent twice: first with GET, which is refused, and at the end with POST,
  // which must be accepted. A refused request therefore must not use up its signature.
  std::string good = farmtest::gameSignature(client.token, all, client.settings.sign_key);
  std::string wrong_token = "0123456789abcdef0123456789abcdef01234567";
  Params no_index = client.common();
  for (auto& p : farmtest::adReport()) no_index.push_back(p);
  Params bad_index = client.common();
  bad_index.push_back({"index", "10"});
  for (auto& p : farmtest::adReport()) bad_index.push_back(p);
  Params bad_bundle = all;
  // Replaces the bundle id by position, so it depends on common() listing it second. Were that
  // order to change, another parameter would be spoiled and the case would no longer test the
  // bundle id.
  bad_bundle[1].second = "com.other.app";
  struct Case {
    const char* what;
    Params params;
    // A pointer, so that null can stand for sending no token at all, as distinct from sending an
    // unknown one.
    const std::string* token;
    std::string signature;
    const char* method;
    int code;
  };
  std::vector<Case> cases = {
      {"wrong signature", all, &client.token, std::string(40, 'a'), "POST", 1001},
      {"signature without the token", all, &client.token, farmtest::gameSignature("", all, client.settings.sign_key),
       "POST", 1001},
      {"signature with a wrong key", all, &client.token,
       farmtest::gameSignature(client.token, all, "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ"), "POST", 1001},
      {"unknown token", all, &wrong_token, farmtest::gameSignature(wrong_token, all, client.settings.sign_key), "POST",
       1100},
      {"no token", all, nullptr, farmtest::gameSignature("", all, client.settings.sign_key), "POST", 1100},
      {"missing index", no_index, &client.token,
       farmtest::gameSignature(client.token, no_index, client.settings.sign_key), "POST", 1003},
      {"plot out of range", bad_index, &client.token,
       farmtest::gameSignature(client.token, bad_index, client.settings.sign_key), "POST", 1004},
      {"unknown bundle id", bad_bundle, &client.token,
       farmtest::gameSignature(client.token, bad_bundle, client.settings.sign_key), "POST", 1004},
      {"GET for a POST path", all, &client.token, good, "GET", 1002},
  };
  // Refusals travel in the envelope: HTTP status stays 200, data is still an object and msg a
  // text, and no notification is attached.
  for (const Case& c : cases) {
    Answer a = client.raw("land/claim", c.method, c.params, c.token, c.signature);
    EXPECT_EQ(a.http.status, 200) << c.what;
    EXPECT_EQ(a.code(), c.code) << c.what << ": " << a.http.body;
    EXPECT_TRUE(a.envelope["data"].is_object()) << c.what;
    EXPECT_TRUE(a.envelope["msg"].is_string()) << c.what;
    EXPECT_FALSE(a.envelope.contains("notification")) << c.what;
  }
  // Compares the whole state, so a change in a field the cases don't mention would show as well.
  EXPECT_EQ(player(), before);
  EXPECT_EQ(ledger()["rows"].size(), 1u);  // only the growth reward of the first planting
  // A parameter that is not a text, and a body that is not JSON.
  auto h = farmtest::http("POST", servers.api() + "land/claim", R"({"index": 1})",
                          {"Content-Type: application/json", "authorization: " + client.token});
  EXPECT_EQ(eng::parseJson(h.body).value()["code"], 1002);
  h = farmtest::http("POST", servers.api() + "land/claim", "<html>", {"Content-Type: application/json"});
  EXPECT_EQ(eng::parseJson(h.body).value()["code"], 1002);
  // And the correctly signed request is then accepted.
  EXPECT_EQ(client.raw("land/claim", "POST", all, &client.token, good).code(), 0);
}

// A token lasts seven days from login. The first step stops 10 s short of that and the second ends
// 10 s past it, which leaves room for the time the test itself takes.
TEST_F(Game, ExpiredTokenAnswersLoginExpired) {
  advance(7 * 24 * 3600 - 10);
  EXPECT_EQ(client.call("configs").code(), 0);
  advance(20);
  Answer a = client.call("configs");
  EXPECT_EQ(a.code(), 1100);
  EXPECT_EQ(a.http.status, 200);
  // Automatic login needs a live token too and cannot renew an expired one; only a new guest login
  // gets the player going again.
  EXPECT_EQ(client.call("user/auto_login", {{"timezone", ""}, {"language", ""}, {"device_info", ""}}).code(), 1100);
  ASSERT_EQ(client.guestLogin().code(), 0);
  EXPECT_EQ(client.call("configs").code(), 0);
}

// Every ledger row names the request that made it: its signature.
TEST_F(Game, EveryLedgerRowNamesTheSignatureOfItsRequest) {
  // The request is built and signed by hand here, because the test needs to know the signature it
  // is going to look for in the ledger.
  advance(60);
  Params all = client.common();
  for (auto& p : plot(1)) all.push_back(p);
  std::string sig = farmtest::gameSignature(client.token, all, client.settings.sign_key);
  ASSERT_EQ(client.raw("land/claim", "POST", all, &client.token, sig).code(), 0);
  eng::Json rows = ledger()["rows"];
  ASSERT_EQ(rows.size(), 3u);  // the login's planting, then the harvest and the replanting
  EXPECT_EQ(rows[0]["request"].get<std::string>().size(), 40u);
  // The first row belongs to the login, which had a signature of its own. The harvest and the
  // replanting share one, so a request value may occur on several rows and cannot serve as a
  // unique key.
  EXPECT_NE(rows[0]["request"], sig);
  EXPECT_EQ(rows[1]["request"], sig);
  EXPECT_EQ(rows[2]["request"], sig);
}

// Follows one harvest through the answer, the ledger, the pushed notifications and the first
// order. Plot 1 was planted by the login and takes 60 s to ripen, so the claim before the advance
// is refused.
TEST_F(Game, HarvestIsCreditedInTheLedgerAndReplants) {
  EXPECT_EQ(client.call("land/claim", plot(1)).code(), 2002);  // not ripe yet
  advance(60);
  Answer a = client.call("land/claim", plot(1));
  ASSERT_EQ(a.code(), 0) << a.http.body;
  eng::Json d = a.data();
  EXPECT_EQ(d["chips"], 300);
  EXPECT_EQ(d["land"]["storage"][0], 1);
  EXPECT_EQ(d["land"]["lands"][0]["timestamp"], a.envelope["time"]);  // replanted now
  eng::Json l = ledger();
  ASSERT_EQ(l["rows"].size(), 3u);
  EXPECT_EQ(l["rows"][0]["reason"], "grow");
  EXPECT_EQ(l["rows"][1]["reason"], "harvest");
  EXPECT_EQ(l["rows"][1]["delta"], 300);
  EXPECT_EQ(l["rows"][2]["reason"], "grow");
  // The ledger's two views of the balance must agree with the answer: the sum of all deltas, and
  // the running balance written on the last row. A credit without a row, or a row without a
  // credit, breaks one of them.
  EXPECT_EQ(l["sum"], d["balance"]["chips"]);
  EXPECT_EQ(l["rows"][2]["balance"], d["balance"]["chips"]);
  // The harvest was after a video and fed the piggy bank: both are pushed with the answer.
  bool ad = false, piggy = false;
  // The flags collect matches over the whole list, so the order of notifications does not matter.
  // The name is tested first and && stops there on a mismatch; that way the plain number carried
  // by daily_ad_count is never indexed with "chips".
  for (const auto& n : a.envelope["notification"]) {
    ad |= n["name"] == "daily_ad_count" && n["value"] == 1;
    piggy |= n["name"] == "chips_box" && n["value"]["chips"] == 30;
  }
  EXPECT_TRUE(ad);
  EXPECT_TRUE(piggy);
  // The first order asks for exactly that vegetable.
  Answer o = client.call("order/complete");
  ASSERT_EQ(o.code(), 0) << o.http.body;
  EXPECT_EQ(o.data()["order"]["key"], 1);
  EXPECT_EQ(o.data()["land"]["storage"][0], 0);
  // The harvested vegetable went into the first order, so a second has nothing to deliver. Any
  // refusal satisfies this line.
  EXPECT_EQ(client.call("order/complete").code() == 0, false);
}

TEST_F(Game, WateringRipensAndIsLimitedPerDay) {
  servers.controlPost("reset", {});
  Answer a = client.call("land/water", plot(1));
  ASSERT_EQ(a.code(), 0) << a.http.body;
  // The first watering uses one of ten a day: count 1, remain 9.
  EXPECT_EQ(a.data()["land"]["water"]["count"], 1);
  EXPECT_EQ(a.data()["land"]["water"]["remain"], 9);
  // No time has passed since the watering, so this code shows that one watering ripens the plot at
  // once. The claim below then succeeds for the same reason.
  EXPECT_EQ(client.call("land/water", plot(1)).code(), 2005);  // already ripe
  EXPECT_EQ(client.call("land/water", plot(2)).code(), 2001);  // not unlocked
  EXPECT_EQ(client.call("land/claim", plot(1)).code(), 0);
  // The next day the counter starts again.
  advance(24 * 3600);
  // A day later the plot is ripe again, and watering a ripe plot is refused with 2005. Harvesting
  // first replants it, which lets the next line reach the counter: 1 for the new day, not 2.
  ASSERT_EQ(client.call("land/claim", plot(1)).code(), 0);
  EXPECT_EQ(client.call("land/water", plot(1)).data()["land"]["water"]["count"], 1);
}

// Repeating an unlock or a sign-in is refused rather than paid twice. The day is then moved on to
// show which of the two comes back: the sign-in can be claimed again and its day count goes to 2.
TEST_F(Game, UnlockPlantsOnceAndDailyCountersFollowTheServerDate) {
  Answer u = client.call("land/unlock", plot(2));
  ASSERT_EQ(u.code(), 0) << u.http.body;
  EXPECT_GT(u.data()["land"]["lands"][1]["timestamp"].get<int64_t>(), 0);
  EXPECT_EQ(client.call("land/unlock", plot(2)).code(), 2003);
  Answer s = client.call("sign/claim", farmtest::adReport());
  ASSERT_EQ(s.code(), 0);
  EXPECT_EQ(s.data()["sign"]["status"], 2);
  EXPECT_EQ(client.call("sign/claim", farmtest::adReport()).code(), 4001);
  // Taken from the server and not from the host's clock, since the daily counters follow the
  // server's date.
  eng::Json today = player()["date"];
  advance(24 * 3600);
  // The token from the fixture's login still holds after one day, so this continues the same
  // player and picks up the new date.
  Answer next = client.call("user/auto_login", {{"timezone", ""}, {"language", ""}, {"device_info", ""}});
  ASSERT_EQ(next.code(), 0);
  EXPECT_EQ(next.data()["sign"]["status"], 1);
  EXPECT_EQ(next.data()["sign"]["now_days"], 2);
  EXPECT_NE(next.data()["date"], today);
  // The piggy bank filled up from the sign-in and may be opened once a day.
  Answer pig = client.call("chips_box/claim");
  ASSERT_EQ(pig.code(), 0) << pig.http.body;
  EXPECT_EQ(pig.data()["chips_box"]["chips"], 0);
  // The first opening emptied the piggy bank and used the day's turn; a second on the same day is
  // refused.
  EXPECT_EQ(client.call("chips_box/claim").code(), 4002);
}

// Runs the calls in sequence on one player, each meeting the state left by those before it. The
// hour's advance comes first so that the timed claims are due.
TEST_F(Game, EveryPathIsServed) {
  advance(3600);
  Params ar = farmtest::adReport();
  std::vector<std::pair<std::string, Params>> calls = {
      {"upgrade/check", {}},
      {"guide/complete", {{"index", "1"}}},
      {"guide/complete", {{"index", "1"}}},
      {"cut", {{"type", "ali"}, {"token", "risk"}}},
      {"sign/claim", ar},
      {"land/claim_all", ar},
      {"land/manure", ar},
      {"game/manure", ar},
      {"bubble/claim", ar},
      {"bubble/no_ad", {}},
      {"online_rp/claim", {}},
      {"line/claim", ar},
      {"line/no_ad", {}},
      {"time/claim", ar},
      {"time/no_ad", {}},
      {"land/unlock", plot(2)},
  };
  // Each path must answer 0, so moving or adding an entry can break a later one. guide/complete
  // appears twice because repeating the same step has to be accepted; the unlock uses plot 2,
  // which the login leaves locked.
  for (const auto& [path, params] : calls) {
    Answer a = client.call(path, params, path != "upgrade/check");
    EXPECT_EQ(a.code(), 0) << path << ": " << a.http.body;
  }
  Answer b = client.call("bubble/no_ad");
  EXPECT_EQ(b.data()["chips"], 50);
  EXPECT_EQ(client.call("unknown/path").code(), 1404);
  eng::Json l = ledger();
  // After this mix of paid and unpaid calls the ledger still has to add up to the balance.
  EXPECT_EQ(l["sum"], player()["balance"]["chips"]);
}

// Claims each reward up to its daily limit and once beyond, checking amount, ledger rows and
// refusal code.
TEST_F(Game, BubblesAndTheOnlineRewardKeepTheirDailyLimitsAndEachCreditIsALedgerRow) {
  // Each row: the path, its ad report, the claims a day, the chips of each claim in turn (the
  // last repeats), the ledger reason and the code once the day's claims are used up.
  struct Case {
    const char* path;
    bool ad;
    int daily;
    std::vector<int> chips;
    const char* reason;
    int exhausted;
  } cases[] = {
      {"bubble/claim", true, 20, {300}, "bubble", 3001},
      {"online_rp/claim", false, 10, {100, 120, 150, 180, 200, 250}, "online", 3002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A full day also lets the online reward's countdown run out, which is why the first claim in
    // the loop needs no wait.
    advance(24 * 3600);  // a new server day: every counter starts again
    ASSERT_EQ(client.call("user/auto_login", {{"timezone", ""}, {"language", ""}, {"device_info", ""}}).code(), 0);
    // Counted after the login, so that the comparison below sees only the rows made by the claims.
    size_t rows = ledger()["rows"].size();
    for (int i = 0; i < c.daily; ++i) {
      if (!c.ad && i > 0) advance(30);  // the online reward's countdown
      // Read after the countdown and right before the claim, so it is the offer this very claim
      // should pay. Bubbles announce nothing, hence the 0.
      int announced = c.ad ? 0 : player()["online"]["next_chips"].get<int>();
      Answer a = client.call(c.path, c.ad ? farmtest::adReport() : Params{});
      ASSERT_EQ(a.code(), 0) << i << ": " << a.http.body;
      // Clamps the turn to the last listed amount. With six online amounts, turn i = 2 pays 150,
      // while turns 5 to 9 all pay 250; the bubble list has one entry, so each turn pays 300.
      int want = c.chips[std::min(size_t(i), c.chips.size() - 1)];
      EXPECT_EQ(a.data()["chips"], want) << i;
      if (!c.ad) {
        EXPECT_EQ(announced, want) << i << ": the claim pays what was announced";
      }
    }
    // No advance comes before this call, so for the online reward the countdown is running too.
    // The expected 3002 means that the used-up day is reported ahead of the countdown.
    Answer over = client.call(c.path, c.ad ? farmtest::adReport() : Params{});
    EXPECT_EQ(over.code(), c.exhausted);
    if (c.ad) {
      EXPECT_EQ(client.call("bubble/no_ad").code(), 3001) << "the free claim shares the day's bubbles";
    }
    eng::Json l = ledger();
    ASSERT_EQ(l["rows"].size(), rows + size_t(c.daily)) << "one row per credit, none for the refusal";
    EXPECT_EQ(l["rows"].back()["reason"], c.reason);
    EXPECT_EQ(l["sum"], player()["balance"]["chips"]);
  }
  // Relies on the online reward being the last case: the day has not changed since its ten claims
  // were used up.
  EXPECT_EQ(player()["online"]["next_chips"], 0) << "nothing is announced when none is left";
}

// Tries the order with empty stock, harvests what it needs, and delivers. The refused attempt must
// leave the key count at 0.
TEST_F(Game, AnOrderIsDeliveredOnlyFromStockAndPaysAKeyWithoutTouchingTheBalance) {
  Answer early = client.call("order/complete");
  EXPECT_EQ(early.code(), 3003);
  EXPECT_EQ(player()["order"]["key"], 0);
  advance(60);
  Params harvest = {{"index", "1"}};
  for (auto& a : farmtest::adReport()) harvest.push_back(a);
  ASSERT_EQ(client.call("land/claim", harvest).code(), 0);
  // Counted after the harvest, whose credits do add rows; from here on only the order could add
  // one.
  size_t rows = ledger()["rows"].size();
  Answer o = client.call("order/complete");
  ASSERT_EQ(o.code(), 0) << o.http.body;
  EXPECT_EQ(o.data()["order"]["key"], 1);
  EXPECT_EQ(o.data()["land"]["storage"][0], 0);
  // Delivering an order brings the next one straight away, so its needs must not be empty.
  EXPECT_FALSE(o.data()["order"]["order_need"].empty());
  // data() hands back a copy: keep it alive for the loop over one of its members.
  const auto data = o.data();
  for (const auto& need : data["order"]["order_need"]) {
    EXPECT_GE(need["type"].get<int>(), 21);
    EXPECT_LE(need["type"].get<int>(), 29);
    EXPECT_GE(need["amount"].get<int>(), 1);
  }
  EXPECT_EQ(ledger()["rows"].size(), rows) << "a key is no balance change";
}

// Recomputes the slider's target from the seed of the latest login, the way a client has to, and
// then tries a near miss and the exact spot.
TEST_F(Game, SliderVerificationChecksTheTarget) {
  int64_t seed = client.guestLogin().data()["verification_check"].get<int64_t>();
  const auto& v = client.settings.verify;
  // Two steps of a linear congruential generator: the seed gives s1, and s1 gives s2. The first
  // step sets x in 0 to 319, the second y in -150 to 149. With s2 = 310, y is 310 % 300 - 150 =
  // -140.
  int64_t s1 = (seed * v.m + v.a) % v.n, s2 = (s1 * v.m + v.a) % v.n;
  std::string x = std::to_string(s1 % 320), y = std::to_string(s2 % 300 - 150);
  // One unit off in y is already refused. The right answer is accepted afterwards with the same
  // seed, so a miss leaves the target where it was.
  EXPECT_EQ(client.call("real/verify", {{"verify_x", x}, {"verify_y", std::to_string(s2 % 300 - 149)}}).code(), 3101);
  EXPECT_EQ(client.call("real/verify", {{"verify_x", x}, {"verify_y", y}}).code(), 0);
}

// Plays on a database file, stops the servers, starts new ones on the same file and continues with
// the old token. The process id in the folder's name keeps parallel runs apart.
TEST(GameServer, RestartLosesNothing) {
  auto dir = std::filesystem::temp_directory_path() / ("farm-server-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string db = (dir / "farm.db").string();
  std::string token;
  int64_t chips = 0;
  {
    // The inner scope matters: servers and client are destroyed at its end, so the second start
    // finds the file closed and gets everything from disk.
    Servers s(db);
    GameClient c(s.api(), farmtest::devSettings());
    ASSERT_EQ(c.guestLogin().code(), 0);
    // Watering ripens the plot at once, so the harvest needs no move of the clock. It also leaves
    // a daily counter to look for after the restart.
    ASSERT_EQ(c.call("land/water", plot(1)).code(), 0);
    Answer h = c.call("land/claim", plot(1));
    ASSERT_EQ(h.code(), 0);
    chips = h.data()["balance"]["chips"].get<int64_t>();
    token = c.token;
  }
  {
    Servers s(db);
    GameClient c(s.api(), farmtest::devSettings());
    // The new client never logs in; it only gets the token. Its acceptance shows that tokens are
    // stored too, not just player states.
    c.token = token;
    Answer a = c.call("user/auto_login", {{"timezone", ""}, {"language", ""}, {"device_info", ""}});
    ASSERT_EQ(a.code(), 0) << a.http.body;
    EXPECT_EQ(a.data()["balance"]["chips"], chips);
    EXPECT_EQ(a.data()["land"]["storage"][0], 1);
    EXPECT_EQ(a.data()["land"]["water"]["count"], 1);
  }
  std::filesystem::remove_all(dir);
}

// Same fixture under its own suite name, so the fault tests can be picked out by a filter.
struct Faults : Game {};

// Queues one fault at a time and sends the same claim into it. No count is given, so each fault
// covers a single request and is gone before the next case.
TEST_F(Faults, EachKindActsOnTheNextRequestsOfItsPath) {
  // A replacing fault carries nothing out: the plot stays ripe for the next, honest request.
  advance(60);
  struct Case {
    const char* what;
    eng::Json fault;
    bool transport_ok;
    long status;
    // The code is -1 where there is no envelope to read, as with the HTML body or a dropped
    // connection. The 0 in the 502 row means that the code is not checked.
    int code;
  };
  std::vector<Case> cases = {
      {"envelope code", {{"path", "land/claim"}, {"code", 1202}}, true, 200, 1202},
      {"maintenance", {{"path", "land/claim"}, {"code", 1}}, true, 200, 1},
      {"login expired", {{"path", "*"}, {"code", 1100}}, true, 200, 1100},
      {"http status", {{"path", "land/claim"}, {"http_status", 502}}, true, 502, 0},
      {"html body", {{"path", "land/claim"}, {"body", "<html>busy</html>"}}, true, 200, -1},
      {"dropped", {{"path", "land/claim"}, {"drop", true}}, false, 200, -1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(servers.controlPost("fault", c.fault)["ok"], true) << c.what;
    Answer a = client.call("land/claim", plot(1));
    EXPECT_EQ(a.http.transport_ok, c.transport_ok) << c.what;
    if (c.transport_ok) {
      EXPECT_EQ(a.http.status, c.status) << c.what;
    }
    // Skips the code only for the row with 0 and a status other than 200. The dropped case has
    // code -1, so it is still checked.
    if (c.code != 0 || c.status == 200) {
      EXPECT_EQ(a.code(), c.code) << c.what << ": " << a.http.body;
    }
    // Read through control, which the faults do not touch, not even the one on path "*". Stock
    // still at 0 proves that the claim was not carried out behind the faulty answer.
    EXPECT_EQ(player()["land"]["storage"][0], 0) << c.what;
  }
  EXPECT_EQ(client.call("land/claim", plot(1)).code(), 0);
}

// Goes through the fault options one after another; each block uses up its faults before the next
// begins.
TEST_F(Faults, CountDelayTimeAndApply) {
  servers.controlPost("fault", {{"path", "configs"}, {"count", 2}, {"code", 1}});
  EXPECT_EQ(client.call("configs").code(), 1);
  // Sent between the two faulty calls to show that a request on another path does not use up the
  // count of 2.
  EXPECT_EQ(client.call("upgrade/check", {}, false).code(), 0);  // another path is untouched
  EXPECT_EQ(client.call("configs").code(), 1);
  EXPECT_EQ(client.call("configs").code(), 0);

  servers.controlPost("fault", {{"path", "configs"}, {"delay_ms", 300}});
  Answer slow = client.call("configs");
  EXPECT_EQ(slow.code(), 0);
  EXPECT_GE(slow.http.seconds, 0.3);

  servers.controlPost("fault", {{"path", "configs"}, {"time_offset_s", -3600}});
  Answer past = client.call("configs");
  EXPECT_EQ(past.code(), 0);
  // Compares with the host's clock, so it has to come before this test's first advance. The answer
  // should lie 3600 s back, and 3590 allows 10 s of slack. After advance(60) it would lie only
  // 3540 s back and fail.
  EXPECT_LE(past.envelope["time"].get<int64_t>(), int64_t(std::time(nullptr)) - 3590);

  // "apply": the work is done, then the answer is lost.
  advance(60);
  servers.controlPost("fault", {{"path", "land/claim"}, {"drop", true}, {"apply", true}});
  EXPECT_FALSE(client.call("land/claim", plot(1)).http.transport_ok);
  // The stock did grow although the client got no answer, which is what sets "apply" apart from a
  // plain drop.
  EXPECT_EQ(player()["land"]["storage"][0], 1);

  // An unknown field is refused, so a misspelt option in a test cannot pass unnoticed as a fault
  // that does nothing.
  EXPECT_EQ(servers.controlPost("fault", {{"path", "configs"}, {"colour", 1}}).contains("error"), true);
  servers.controlPost("fault", {{"path", "configs"}, {"count", 0}, {"code", 1}});
  servers.controlPost("reset", {});
  EXPECT_EQ(client.call("configs").code(), 0);
}

TEST_F(Faults, RandomFaultsFollowTheRateAndTheSeedAndStopOnRequest) {
  // Sets the rate and seed anew, then turns 40 answers into a string with one letter each: D
  // dropped, H other HTTP status, M code 1, E any other code, and a dot for success. Comparing two
  // strings compares two whole sequences.
  auto outcomes = [&](uint64_t seed) {
    EXPECT_EQ(servers.controlPost("fault_rate", {{"rate", 0.5}, {"seed", seed}})["ok"], true);
    std::string seen;
    for (int i = 0; i < 40; ++i) {
      Answer a = client.call("configs");
      seen += !a.http.transport_ok ? 'D' : a.http.status != 200 ? 'H' : a.code() == 0 ? '.' : a.code() == 1 ? 'M' : 'E';
    }
    return seen;
  };
  std::string first = outcomes(7);
  // Equal only because posting the seed again restarts the draw; a sequence that ran on would give
  // a different string.
  EXPECT_EQ(outcomes(7), first);  // the same seed draws the same faults
  EXPECT_NE(outcomes(8), first);
  // Seed 7 has to bring up all five outcomes within 40 calls. A change to how faults are drawn can
  // break this without any kind being gone, and then calls for another seed.
  for (char kind : std::string("DHME.")) EXPECT_NE(first.find(kind), std::string::npos) << kind << " in " << first;
  EXPECT_EQ(servers.controlPost("fault_rate", {{"rate", 0}})["ok"], true);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(client.call("configs").code(), 0);
  // One bad value per entry: a rate above 1, a rate given as text, a negative seed, and an unknown
  // field.
  for (const eng::Json& bad : {eng::Json{{"rate", 1.5}}, eng::Json{{"rate", "0.1"}}, eng::Json{{"rate", 0.1}, {"seed", -1}},
                               eng::Json{{"rate", 0.1}, {"colour", 1}}})
    EXPECT_TRUE(servers.controlPost("fault_rate", bad).contains("error")) << bad;
}

// Among the random faults: a request carried out whose answer is then lost. A claim that never
// answers may have been paid (the ledger and the stock moved) or not; the client cannot tell.
TEST_F(Faults, RandomFaultsIncludeAClaimCarriedOutWhoseAnswerIsLost) {
  // At rate 1 each game request draws a fault, and the fixed seed makes the 30 draws the same on
  // each run.
  EXPECT_EQ(servers.controlPost("fault_rate", {{"rate", 1}, {"seed", 3}})["ok"], true);
  int lostButPaid = 0, lostUnpaid = 0;
  for (int i = 0; i < 30; ++i) {
    // Sixty seconds make the plot ripe whether or not the previous claim was carried out, so
    // unripeness never explains a stock that stays put.
    advance(60);
    int before = player()["land"]["storage"][0];
    Answer a = client.call("land/claim", plot(1));
    int after = player()["land"]["storage"][0];
    if (!a.http.transport_ok) {
      // The stock read before and after tells the two kinds of loss apart; the client itself sees
      // the same failure in both.
      ++(after > before ? lostButPaid : lostUnpaid);
    } else if (a.http.status == 200) {
      // Holds both ways: code 0 requires that the stock grew, and any other code that it did not.
      // Answers with another HTTP status are left out.
      EXPECT_EQ(after > before, a.code() == 0) << "an answer tells what happened";
    }
  }
  EXPECT_GT(lostButPaid, 0);
  EXPECT_GT(lostUnpaid, 0);
}

// Runs the built program as a child process, with its standard output in a pipe. Port 0 lets the
// system choose free ports, so a server already running is not in the way.
TEST(FarmServerBinary, StartsFromTheRepoRootAndStopsOnSigterm) {
  std::string bin = std::string(FARM_BIN_DIR) + "/farm-server";
  ASSERT_TRUE(std::filesystem::exists(bin)) << bin;
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    // The exit codes differ so that a failed start can be told apart: 126 when the folder cannot
    // be entered, 127 when the program cannot be run. _exit keeps the child from running the test
    // program's own exit handlers.
    if (::chdir(FARM_SOURCE_DIR) != 0) ::_exit(126);
    ::execl(bin.c_str(), bin.c_str(), "--port", "0", "--admin-port", "0", "--db", ":memory:", nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  // Reading blocks until the ready line is complete, so no polling or sleep is needed. The parent
  // has closed its writing end above; otherwise a child that died early would leave the read
  // waiting forever instead of ending it.
  std::string line;
  char ch;
  while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
  ASSERT_EQ(line.rfind("farm-server ready on http://127.0.0.1:", 0), 0u) << line;
  std::string port = line.substr(std::string("farm-server ready on http://127.0.0.1:").size());
  // Cuts at the slash after the port: "41873/api/" becomes "41873". Without a slash the whole rest
  // is kept.
  port = port.substr(0, port.find('/'));
  GameClient c("http://127.0.0.1:" + port + "/api/", farmtest::devSettings());
  EXPECT_EQ(c.guestLogin().code(), 0);
  EXPECT_EQ(c.call("configs").code(), 0);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(out[0]);
  // SIGTERM left to its default would end the process by signal, and WIFEXITED would be false. So
  // this asks for a handled signal and a normal exit with 0.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Keeps the rules file in the repository and the defaults in the code from drifting apart: a
// change to one has to be made in the other.
TEST(Rules, RepoRulesFileEqualsTheBuiltInDefaultsAndTyposAreRefused) {
  auto fromFile = farm::server::loadRules(std::string(FARM_SOURCE_DIR) + "/data/server/rules.json");
  ASSERT_TRUE(fromFile.ok()) << fromFile.error().message;
  EXPECT_EQ(fromFile->doc, farm::server::defaultRulesJson());
  struct Case {
    eng::Json overrides;
    // Only a part of the message, matched anywhere in it, but enough to name the rule at fault.
    const char* message;
  };
  std::vector<Case> cases = {
      {{{"land_cdd", 1}}, "unknown rule \"land_cdd\""},
      {{{"land_cd", {1, 2, 3}}}, "\"land_cd\" must be an array of 9"},
      {{{"water_daily", -1}}, "\"water_daily\" must be an integer"},
      {{{"online_chips", eng::Json::array()}}, "\"online_chips\""},
      {{{"wheel", {{"items", eng::Json::array()}, {"cash", eng::Json::array()}}}}, "\"wheel\" must hold 6"},
  };
  for (const Case& c : cases) {
    auto r = farm::server::parseRules(c.overrides, "rules.json");
    ASSERT_FALSE(r.ok()) << c.message;
    EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
  }
}

// Posts one signed login under different content types. Letter case and a parameter after the
// semicolon are allowed, while a longer name that merely begins with application/json is refused.
TEST_F(Game, OnlyTheExactMediaTypeIsAccepted) {
  Params all = client.common();
  all.push_back({"timezone", "Asia/Shanghai"});
  all.push_back({"language", "zh"});
  all.push_back({"device_info", "{}"});
  eng::Json body = eng::Json::object();
  for (const auto& [n, v] : all) body[n] = v;
  // A guest login has no token yet, so the signature is made with an empty one. It is added to the
  // body after the loop because it is not itself part of the signed text.
  body["signature"] = farmtest::gameSignature("", all, client.settings.sign_key);
  struct Case {
    const char* type;
    int code;
  };
  for (const Case& c : std::vector<Case>{{"application/json", 0},
                                         {"application/json; charset=utf-8", 0},
                                         {"Application/JSON", 0},
                                         {"application/jsonp", 1002},
                                         {"application/json-seq", 1002},
                                         {"text/plain", 1002}}) {
    auto h = farmtest::http("POST", servers.api() + "user/guest", eng::dumpJson(body),
                            {std::string("Content-Type: ") + c.type});
    auto j = eng::parseJson(h.body);
    ASSERT_TRUE(j.ok()) << c.type << ": " << h.body;
    EXPECT_EQ((*j)["code"], c.code) << c.type;
  }
  // The admin side expects a form, and gets the same kind of near miss: the right name with one
  // letter too many.
  auto h = farmtest::http("POST", servers.admin() + "api/init_conf", "a=1",
                          {"Content-Type: application/x-www-form-urlencodedx"});
  EXPECT_NE(h.body.find("x-www-form-urlencoded"), std::string::npos) << h.body;
}

// Sends the control interface bodies that would overflow a stack or an integer; each must be
// answered with 400 and an error.
TEST_F(Game, ControlRefusesDeepNestingAndValuesOutOfRange) {
  // A parser that recurses once per bracket could run out of stack on 100000 levels, so the depth
  // has to be refused during parsing.
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto h = farmtest::http("POST", servers.control() + "fault", deep, {"Content-Type: application/json"});
  EXPECT_EQ(h.status, 400);
  EXPECT_NE(h.body.find("nested deeper"), std::string::npos) << h.body;
  struct Case {
    const char* what;
    std::string body;
  };
  // Several values would look harmless if cut to 32 bits: 4294967301 is 2^32 + 5 and would become
  // a delay of 5, and 4294967496 would become status 200. They have to be checked at full width,
  // before narrowing.
  std::vector<Case> cases = {
      {"clock near the limit", R"({"advance_s": 4611686018427387904})"},
      {"clock beyond int64", R"({"advance_s": 18446744073709551615})"},
      {"clock far back", R"({"advance_s": -4611686018427387904})"},
      {"time offset", R"({"path": "configs", "time_offset_s": 9223372036854775807})"},
      {"count past int", R"({"path": "configs", "count": 4294967296})"},
      {"code past int", R"({"path": "configs", "code": 1099511627776})"},
      {"delay past int", R"({"path": "configs", "delay_ms": 4294967301})"},
      {"status past int", R"({"path": "configs", "http_status": 4294967496})"},
  };
  for (const Case& c : cases) {
    // The clock bodies are recognized by their advance_s field; the others go to the fault path.
    std::string what = c.body.find("advance_s") != std::string::npos ? "clock" : "fault";
    auto r = farmtest::http("POST", servers.control() + what, c.body, {"Content-Type: application/json"});
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.body;
    EXPECT_NE(r.body.find("error"), std::string::npos) << c.what;
  }
  // Moves within range still add up, until the sum would leave it.
  int64_t year = 366 * 24 * 3600;
  EXPECT_EQ(servers.controlPost("clock", {{"advance_s", 60 * year}})["ok"], true);
  // The first 60 years are accepted, the same step again is not: it is the sum that is checked,
  // not just the single step.
  EXPECT_TRUE(servers.controlPost("clock", {{"advance_s", 60 * year}}).contains("error"));
  // None of the refused bodies above may have left a fault behind.
  EXPECT_EQ(servers.controlGet("faults")["faults"], eng::Json::array());
  // Sixty years on, the login token has long expired. The call after the reset works because the
  // clock is back and the player is still there.
  servers.controlPost("reset", {});
  EXPECT_EQ(client.call("configs").code(), 0);
}

// A parameter name holding a line break must not be able to start a log line of its own.
TEST_F(Game, PeerTextIsLoggedOnOneLine) {
  // Has to exist before the request is sent, or the line to be checked would be missed.
  eng::LogCapture capture;
  // In the raw string, \n is a JSON escape, so the server's parser turns it into a real line break
  // inside the name. The value 1 is not a text, which gets the request refused.
  auto h = farmtest::http("POST", servers.api() + "configs", R"({"a\n[info] farm-server: forged": 1})",
                          {"Content-Type: application/json"});
  EXPECT_EQ(eng::parseJson(h.body).value()["code"], 1002);
  // Looks for a backslash followed by n, the escaped form; the next check looks for a real line
  // break before the same words.
  EXPECT_TRUE(capture.contains("\\n[info] farm-server: forged")) << capture.text();
  EXPECT_FALSE(capture.contains("\n[info] farm-server: forged")) << capture.text();
}

// Starts the program twice with a temporary home folder: once with a faults file it has to refuse,
// once normally to look at the files it creates. No --db is given, since the default place is what
// is tested.
TEST(FarmServerBinary, KeepsItsStoreOwnerOnlyInTheUsersDataFolderAndRefusesANestedFaultsFile) {
  namespace fs = std::filesystem;
  std::string bin = std::string(FARM_BIN_DIR) + "/farm-server";
  fs::path home = fs::temp_directory_path() / ("farm-home-" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home);
  fs::path faults = home / "faults.json";
  {
    std::ofstream f(faults);
    f << std::string(100000, '[') << std::string(100000, ']');
  }
  // Starts the program and returns the reading end of its output, or -1 if there is no pipe; the
  // process id comes back through the reference. The caller has to close the one and wait for the
  // other.
  auto run = [&](bool with_faults, pid_t& pid) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    pid = ::fork();
    // Standard error goes into the same pipe, so the refusal's text can be read. HOME is replaced
    // and XDG_DATA_HOME removed in the child only, which leaves the test process and the real
    // user's folder alone.
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      ::close(out[0]);
      ::setenv("HOME", home.c_str(), 1);
      ::unsetenv("XDG_DATA_HOME");
      if (::chdir(FARM_SOURCE_DIR) != 0) ::_exit(126);
      if (with_faults)
        ::execl(bin.c_str(), bin.c_str(), "--port", "0", "--admin-port", "0", "--faults", faults.c_str(), nullptr);
      else
        ::execl(bin.c_str(), bin.c_str(), "--port", "0", "--admin-port", "0", nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    return out[0];
  };
  pid_t pid = 0;
  // This run is expected to end by itself, so the output is read to its end and no signal is sent.
  int out = run(true, pid);
  std::string text;
  char ch;
  while (::read(out, &ch, 1) == 1) text += ch;
  ::close(out);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << text;
  EXPECT_NE(text.find("nested deeper"), std::string::npos) << text;

  // Here the server keeps running, so reading stops at the first line break. As both streams share
  // the pipe, the ready line has to be the first thing printed on either.
  out = run(false, pid);
  std::string line;
  while (::read(out, &ch, 1) == 1 && ch != '\n') line += ch;
  ASSERT_EQ(line.rfind("farm-server ready on http://127.0.0.1:", 0), 0u) << line;
  std::string port = line.substr(std::string("farm-server ready on http://127.0.0.1:").size());
  GameClient c("http://127.0.0.1:" + port.substr(0, port.find('/')) + "/api/", farmtest::devSettings());
  EXPECT_EQ(c.guestLogin().code(), 0);
  fs::path dir = home / ".local" / "share" / "farm-server";
  // Checked while the server runs: SQLite normally deletes the -wal file when the last connection
  // closes, so after the stop it would be gone.
  for (const char* f : {"farm-server.db", "farm-server.db-wal"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir / f).c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
  }
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // The folder needs the execute bit as well, without which its owner could not reach the files
  // inside.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, &status, 0);
  ::close(out);
  // Comes after waitpid, so the server has let go of its files before they are removed.
  fs::remove_all(home);
}
