// Every money path with the answer of a request the server has carried out lost on the way
// (the connection dropped) or garbled (a page that is no JSON): the client sends the same
// request again, the server answers it with its first answer, and the player ends with what
// the server holds, each reward credited once, and no failure shown as final.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/json/json.h"
#include "engine/random/random.h"
#include "tests/client/playthrough/harness.h"

namespace fs = std::filesystem;
using playthrough::client;
using playthrough::Server;

namespace {

// Carried out, then the answer is lost or replaced: the two ways an outcome becomes unknown.
struct Fault {
  const char* what;
  const char* json;  // "%PATH%" is replaced by the path
};
const Fault kFaults[] = {
    {"answer lost", R"({"path": "%PATH%", "count": 1, "drop": true, "apply": true})"},
    {"answer garbled", R"({"path": "%PATH%", "count": 1, "apply": true, "body": "<html>502 Bad Gateway</html>"})"},
};

std::string withPath(std::string json, const std::string& path) {
  json.replace(json.find("%PATH%"), 6, path);
  return json;
}

const char* kNewGuest = R"(
wait_until active LoginPanel/login 15
tap LoginPanel/login/toggle
tap LoginPanel/login/btn_login
wait_until panel LoginPanel closed 15
wait_until idle 10
dump player player.json
)";

// The plot's gold roll, as the game rolls it for a crop planted at `timestamp`.
bool goldCrop(int64_t timestamp, int kind) {
  eng::Random rng(int32_t(uint32_t(uint64_t(timestamp)) + uint32_t(kind) * 10000u));
  return rng.nextInt(0, 100) < 10;
}

struct UnknownOutcome : ::testing::Test {
  fs::path data;
  std::string user;

  eng::Json file(const std::string& name) { return playthrough::readJson(data / "shots" / name); }
  eng::Json control(const Server& server, const std::string& what) {
    auto j = eng::parseJson(server.get(what), what);
    EXPECT_TRUE(j) << what;
    return j ? *j : eng::Json::object();
  }
  // A new guest on a fresh data folder, an hour on unless `ripe` is false: the first crop is ripe.
  void NewGuest(const Server& server, const std::string& fault, bool ripe = true) {
    if (!data.empty()) fs::remove_all(data);  // the folder of the case before
    std::string name = std::string("data_") + fault;
    std::replace(name.begin(), name.end(), ' ', '_');
    data = playthrough::PlaythroughTest::testFolder(name);
    fs::remove_all(data);
    auto r = client(server, data, kNewGuest);
    ASSERT_EQ(r.code, 0) << r.output;
    user = file("player.json").value("user_id", "");
    ASSERT_FALSE(user.empty()) << r.output;
    if (ripe) server.control("clock", R"({"advance_s": 3600})");
  }
  // The script after the automatic login, with `path`'s answer lost or garbled once.
  playthrough::Run Play(const Server& server, const Fault& fault, const std::string& path, const std::string& script) {
    server.control("fault", withPath(fault.json, path));
    return client(server, data,
                  "wait_until panel LoginPanel closed 15\nwait 2\n" + script +
                      "\nwait_until idle 20\nwait 3\ndump player after.json\ndump requests requests.json\n");
  }
  // The requests of `path` that moved money (a harvest's rows, the crop's and the replanted
  // one's, come from one request).
  int PaidRequests(const Server& server, const std::string& path) {
    std::set<std::string> requests;
    const eng::Json ledger = control(server, "ledger?user=" + user);
    for (const auto& row : ledger["rows"])
      if (row.value("path", "") == path) requests.insert(row.value("request", ""));
    int n = int(requests.size());
    return n;
  }
  // What the client holds is the server's record, and no request of `path` ended in a failure.
  void ExpectClientAtTheServer(const Server& server, const std::string& path) {
    eng::Json held = file("after.json");
    eng::Json record = control(server, "player?user=" + user);
    EXPECT_EQ(held["balance"].value("chips", -1), record["balance"].value("chips", -2)) << held.dump();
    const eng::Json requests = file("requests.json");
    for (const auto& r : requests)
      if (r.value("path", "") == path) {
        EXPECT_EQ(r.value("outcome", ""), "ok") << r.dump();
      }
    EXPECT_EQ(fault_left(server), 0) << "the fault was met";
  }
  int fault_left(const Server& server) {
    int left = 0;
    const eng::Json faults = control(server, "faults");
    for (const auto& f : faults["faults"]) left += f.value("count", 0);
    return left;
  }
  void TearDown() override {
    if (!data.empty()) fs::remove_all(data);
  }
};

}  // namespace

TEST_F(UnknownOutcome, HarvestClaimIsPaidOnceAndShown) {
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.what);
    Server server;
    ASSERT_TRUE(server.ready());
    NewGuest(server, f.what);
    if (HasFatalFailure()) return;
    int64_t planted = control(server, "player?user=" + user)["land"]["lands"][0].value("timestamp", int64_t(0));
    std::string v = goldCrop(planted, 1) ? "gold" : "normal";
    auto r = Play(server, f, "land/claim", R"(
wait_until active Land1/btn_mature 5
tap Land1/btn_mature
wait_until panel RedBagPanel open 5
tap RedBagPanel/Bg/)" + v + R"(/btn_ad
wait_until panel RedBagRewardPanel open 20
wait 1
tap RedBagRewardPanel/Bg/)" + v + R"(_up/btn_get
wait_until panel RedBagRewardPanel closed 5
expect inactive Land1/btn_mature
)");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(PaidRequests(server, "land/claim"), 1);
    ExpectClientAtTheServer(server, "land/claim");
  }
}

TEST_F(UnknownOutcome, BubbleAndOnlineRewardArePaidOnceAndShown) {
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.what);
    Server server;
    ASSERT_TRUE(server.ready());
    NewGuest(server, f.what);
    if (HasFatalFailure()) return;
    auto bubble = Play(server, f, "bubble/claim", R"(
wait_until active Bubbles/right 8
tap Bubbles/right
wait_until panel RedBagPanel open 2
wait 1
tap RedBagPanel/Bg/normal/btn_ad
wait_until panel RedBagRewardPanel open 20
wait 1
tap RedBagRewardPanel/Bg/normal_up/btn_get
wait_until panel RedBagRewardPanel closed 5
)");
    ASSERT_EQ(bubble.code, 0) << bubble.output;
    EXPECT_EQ(PaidRequests(server, "bubble/claim"), 1);
    ExpectClientAtTheServer(server, "bubble/claim");
    auto online = Play(server, f, "online_rp/claim", R"(
wait_until inactive Online/btn_online/badge 35
tap Online/btn_online
wait_until panel SpinRewardPanel open 20
wait 1
tap SpinRewardPanel/Bg/btn_get
wait_until panel SpinRewardPanel closed 3
)");
    ASSERT_EQ(online.code, 0) << online.output;
    EXPECT_EQ(PaidRequests(server, "online_rp/claim"), 1);
    ExpectClientAtTheServer(server, "online_rp/claim");
  }
}

TEST_F(UnknownOutcome, WheelSpinAndDrawArePaidOnceAndShown) {
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.what);
    fs::path rules = playthrough::PlaythroughTest::testFolder("keys.json");
    std::ofstream(rules) << R"({"initial_keys": 2})";
    Server server({"--rules", rules.string()});
    ASSERT_TRUE(server.ready());
    NewGuest(server, f.what);
    if (HasFatalFailure()) return;
    auto spin = Play(server, f, "wheel/play", R"(
tap Menu/btn_spin
wait_until panel LuckySpin open 3
tap LuckySpin/Spin/btn_spin
wait_until panel SpinRewardPanel open 30
wait 1
tap SpinRewardPanel/Bg/btn_get
wait_until panel SpinRewardPanel closed 5
expect text LuckySpin/Spin/text_lefttimes equals "剩余19次"
tap LuckySpin/Spin/btn_close
)");
    ASSERT_EQ(spin.code, 0) << spin.output;
    EXPECT_EQ(PaidRequests(server, "wheel/play"), 1);
    ExpectClientAtTheServer(server, "wheel/play");
    auto draw = Play(server, f, "order/wheel", R"(
tap TopMenuBar/btn_cj
wait_until panel LuckyDraw open 3
tap LuckyDraw/Bg/rewards/btn_spin
wait_until panel SpinRewardPanel open 30
wait 1
tap SpinRewardPanel/Bg/btn_get
wait_until panel SpinRewardPanel closed 5
expect text TopMenuBar/text_key equals "1"
)");
    ASSERT_EQ(draw.code, 0) << draw.output;
    EXPECT_EQ(PaidRequests(server, "order/wheel"), 1);
    ExpectClientAtTheServer(server, "order/wheel");
    fs::remove(rules);
  }
}

TEST_F(UnknownOutcome, SignInIsPaidOnceAndShown) {
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.what);
    Server server;
    ASSERT_TRUE(server.ready());
    NewGuest(server, f.what);
    if (HasFatalFailure()) return;
    server.control("clock", R"({"advance_s": 86400})");
    auto r = Play(server, f, "sign/claim", R"(
wait_until panel SignPanel open 5
wait 1
tap SignPanel/Bg/btn_get
wait_until panel RedBagRewardPanel open 20
wait 3
tap RedBagRewardPanel/Bg/normal_up/btn_get
wait_until panel SignPanel closed 5
)");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(PaidRequests(server, "sign/claim"), 1);
    ExpectClientAtTheServer(server, "sign/claim");
  }
}

TEST_F(UnknownOutcome, WithdrawalAndItsProgressRewardArePaidOnceAndShown) {
  // A tier of 0.3 yuan after one video, 20000 chips to start with.
  fs::path rules = playthrough::PlaythroughTest::testFolder("cash.json");
  std::ofstream(rules) << R"({"initial_chips": 20000, "cash": {"condition": {"day_1": [
      {"order": 1, "type": "ad", "amount": 1}, {"order": 2, "type": "ad", "amount": 0},
      {"order": 3, "type": "ad", "amount": 0}]},
    "list": [{"order": 1, "chips": 3000, "cash": 0.3}, {"order": 2, "chips": 10000, "cash": 1},
             {"order": 3, "chips": 50000, "cash": 5}]}})";
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.what);
    Server server({"--rules", rules.string()});
    ASSERT_TRUE(server.ready());
    NewGuest(server, f.what);
    if (HasFatalFailure()) return;
    server.control("fault", withPath(f.json, "cash/reward"));
    auto r = Play(server, f, "cash/apply", R"(
wait_until active Bubbles/right 8
tap Bubbles/right
wait_until panel RedBagPanel open 2
wait 1
tap RedBagPanel/Bg/normal/btn_ad
wait_until panel RedBagRewardPanel open 5
wait 4
tap RedBagRewardPanel/Bg/normal_up/btn_get
wait_until panel RedBagRewardPanel closed 5
wait 2
tap TopMenuBar/btn_redeem
wait_until panel RedeemPanel open 2
tap RedeemPanel/Bg/btn_redeem
wait_until panel RedeemRewardPanel open 20
expect text Toast/bg/text equals "提现成功"
wait 1.5
tap RedeemRewardPanel/Bg/btn_get
wait_until panel RedBagRewardPanel open 20
wait 4
tap RedBagRewardPanel/Bg/normal_up/btn_get
wait_until panel RedBagRewardPanel closed 5
)");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(PaidRequests(server, "cash/apply"), 1);
    EXPECT_EQ(PaidRequests(server, "cash/reward"), 1);
    ExpectClientAtTheServer(server, "cash/apply");
    ExpectClientAtTheServer(server, "cash/reward");
  }
  fs::remove(rules);
}

TEST_F(UnknownOutcome, WateringIsGivenOnceAndShown) {
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.what);
    Server server;
    ASSERT_TRUE(server.ready());
    NewGuest(server, f.what);
    if (HasFatalFailure()) return;
    int64_t planted = control(server, "player?user=" + user)["land"]["lands"][0].value("timestamp", int64_t(0));
    std::string v = goldCrop(planted, 1) ? "gold" : "normal";
    // Harvested and replanted, so that plot 1 grows again; then watered through its free use.
    auto water = Play(server, f, "land/water", R"(
wait_until active Land1/btn_mature 5
tap Land1/btn_mature
wait_until panel RedBagPanel open 5
tap RedBagPanel/Bg/)" + v + R"(/btn_ad
wait_until panel RedBagRewardPanel open 20
wait 1
tap RedBagRewardPanel/Bg/)" + v + R"(_up/btn_get
wait_until panel RedBagRewardPanel closed 5
wait_until active Land1/btn_water 5
tap Land1/btn_water
wait_until panel LandEventPanel open 3
tap LandEventPanel/Bg/btn_event_noad
wait_until active Land1/btn_mature 20
wait_until panel SpinRewardPanel open 3
wait 1
tap SpinRewardPanel/Bg/btn_get
wait_until panel SpinRewardPanel closed 3
)");
    ASSERT_EQ(water.code, 0) << water.output;
    EXPECT_EQ(PaidRequests(server, "land/water"), 1);
    ExpectClientAtTheServer(server, "land/water");
  }
}

TEST_F(UnknownOutcome, AFullBarFertilisesOnceAndIsNotGivenBack) {
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.what);
    Server server;
    ASSERT_TRUE(server.ready());
    NewGuest(server, f.what, false);  // fertiliser needs a growing crop
    if (HasFatalFailure()) return;
    // The client starts with a full bar of points in its store.
    fs::path prefs = data / "data" / "prefs.json";
    eng::Json stored = playthrough::readJson(prefs);
    ASSERT_TRUE(stored.is_object());
    stored["eliminate_score"] = {{"i", 1500}};
    std::ofstream(prefs) << eng::dumpJson(stored);
    auto r = Play(server, f, "game/manure", R"(
wait_until exists Link/board/items/2-0 5
wait 1.2
expect text Link/bar/text_process equals "100%"
tap Link/bar/btn_sf
wait_until panel LandEventPanel open 3
tap LandEventPanel/Bg/btn_event_noad
wait_until idle 60
wait 1
expect text Link/bar/text_process equals "0%"
)");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(control(server, "player?user=" + user)["count"].value("game_manure_count", -1), 1);
    EXPECT_EQ(file("after.json")["count"].value("game_manure_count", -2), 1);
    EXPECT_EQ(playthrough::readJson(prefs)["eliminate_score"].value("i", -1), 0) << "the bar was not given back";
    ExpectClientAtTheServer(server, "game/manure");
  }
}

TEST_F(UnknownOutcome, TheTimedEnvelopeIsPaidOnceAndShown) {
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.what);
    Server server;
    ASSERT_TRUE(server.ready());
    NewGuest(server, f.what);
    if (HasFatalFailure()) return;
    auto r = Play(server, f, "time/claim", R"(
wait_until panel RedBagPanel open 70
wait 0.5
tap RedBagPanel/Bg/normal/btn_ad
wait_until panel RedBagRewardPanel open 20
wait 1
tap RedBagRewardPanel/Bg/normal_up/btn_get
wait_until panel RedBagRewardPanel closed 5
)");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(PaidRequests(server, "time/claim"), 1);
    ExpectClientAtTheServer(server, "time/claim");
  }
}

TEST_F(UnknownOutcome, ACommissionWithdrawalIsTakenOnceAndShown) {
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.what);
    Server server;
    ASSERT_TRUE(server.ready());
    NewGuest(server, f.what);
    if (HasFatalFailure()) return;
    // A friend activated on the server brings 1.5 yuan of commission.
    auto added = eng::parseJson(server.control("invite_friend", R"({"user": ")" + user + R"(", "nickname": "小红"})"));
    ASSERT_TRUE(added && added->contains("friend"));
    std::string friendId = (*added)["friend"];
    server.control("invite_activate", R"({"user": ")" + user + R"(", "friend": ")" + friendId + R"(", "amount": 1.5})");
    auto r = Play(server, f, "custom_invite/redeem", R"(
tap Menu/btn_invite
wait_until panel InviteNewPanel open 5
wait_until idle 10
wait 1
wait_until panel InviteHelpPanel open 3
tap InviteHelpPanel/Bg/top/btn_close
wait_until panel InviteHelpPanel closed 3
tap InviteNewPanel/Content/mid/btn_redeem
wait_until panel InviteRedeemPanel open 5
wait 1
expect text InviteRedeemPanel/Bg/top/text_money equals "15000"
tap InviteRedeemPanel/Bg/btn_redeem
wait_until panel InviteRSuccessPanel open 20
expect text InviteRSuccessPanel/Bg/text_amount equals "成功提现0.3元"
tap InviteRSuccessPanel/Bg/btn_close
wait_until panel InviteRSuccessPanel closed 3
wait_until idle 10
wait 1
expect text InviteRedeemPanel/Bg/top/text_money equals "12000"
)");
    ASSERT_EQ(r.code, 0) << r.output;
    // A commission of 0 more credits nothing and answers with the server's state.
    auto state = eng::parseJson(server.control(
        "invite_commission", R"({"user": ")" + user + R"(", "friend": ")" + friendId + R"(", "amount": 0})"));
    ASSERT_TRUE(state && state->contains("custom_invite"));
    EXPECT_NEAR((*state)["custom_invite"].value("invite_cash", -1.0), 1.2, 1e-6) << "withdrawn once";
    ExpectClientAtTheServer(server, "custom_invite/redeem");
  }
}
