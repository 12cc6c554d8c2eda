// Every money path with the answer of a request the server has carried out lost on the way
// (the connection dropped) or garbled (a page that is no JSON): the client sends the same
// request again, the server answers it with its first answer, and the player ends with what
// the server holds, each reward credited once, and no failure shown as final.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

const std::string kNewGuest = playthrough::asNewGuest(R"(
wait_until idle 10
dump player player.json
)");

// The plot's gold roll, as the game rolls it for a crop planted at `timestamp`.
bool goldCrop(int64_t timestamp, int kind) {
  eng::Random rng(int32_t(uint32_t(uint64_t(timestamp)) + uint32_t(kind) * 10000u));
  return rng.nextInt(0, 100) < 10;
}

struct UnknownOutcome;

// One play after the automatic login, with the answer of `path` lost or garbled once.
struct Step {
  const char* path;
  const char* script;  // "%CROP%" is plot 1's crop art, "gold" or "normal"
  bool paysOnce = true;  // its request moved money on the ledger exactly once
};

// A money path: its plays, and what it sets up first and checks last beyond what every play
// checks (the run ends well, the client holds the server's record, no failure shown as final).
struct MoneyPath {
  const char* name;
  std::vector<Step> steps;
  const char* rules = nullptr;  // the server's rules file, if any
  bool ripe = true;             // an hour on after the login: the first crop is ripe
  using Hook = std::function<void(UnknownOutcome&, const Server&, const Fault&)>;
  Hook before = {}, after = {};
};
void PrintTo(const MoneyPath& p, std::ostream* out) { *out << p.name; }

struct UnknownOutcome : ::testing::TestWithParam<MoneyPath> {
  fs::path data;
  std::string user;
  std::string friendId;  // a friend the path set up
  fs::path rulesFile;    // the server's rules, when the path has its own

  fs::path prefs() const { return data / "data" / "prefs.json"; }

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
    if (!rulesFile.empty()) fs::remove(rulesFile);
  }
};

}  // namespace

namespace {

const MoneyPath kPaths[] = {
    {.name = "HarvestClaimIsPaidOnceAndShown",
     .steps = {{"land/claim", R"(
wait_until active Land1/btn_mature 5
tap Land1/btn_mature
wait_until panel RedBagPanel open 5
tap RedBagPanel/Bg/%CROP%/btn_ad
wait_until panel RedBagRewardPanel open 20
wait 1
tap RedBagRewardPanel/Bg/%CROP%_up/btn_get
wait_until panel RedBagRewardPanel closed 5
expect inactive Land1/btn_mature
)"}}},
    {.name = "BubbleAndOnlineRewardArePaidOnceAndShown",
     .steps = {{"bubble/claim", R"(
wait_until active Bubbles/right 8
tap Bubbles/right
wait_until panel RedBagPanel open 2
wait 1
tap RedBagPanel/Bg/normal/btn_ad
wait_until panel RedBagRewardPanel open 20
wait 1
tap RedBagRewardPanel/Bg/normal_up/btn_get
wait_until panel RedBagRewardPanel closed 5
)"},
      {"online_rp/claim", R"(
wait_until inactive Online/btn_online/badge 35
tap Online/btn_online
wait_until panel SpinRewardPanel open 20
wait 1
tap SpinRewardPanel/Bg/btn_get
wait_until panel SpinRewardPanel closed 3
)"}}},
    {.name = "WheelSpinAndDrawArePaidOnceAndShown",
     .steps = {{"wheel/play", R"(
tap Menu/btn_spin
wait_until panel LuckySpin open 3
tap LuckySpin/Spin/btn_spin
wait_until panel SpinRewardPanel open 30
wait 1
tap SpinRewardPanel/Bg/btn_get
wait_until panel SpinRewardPanel closed 5
expect text LuckySpin/Spin/text_lefttimes equals "剩余19次"
tap LuckySpin/Spin/btn_close
)"},
      {"order/wheel", R"(
tap TopMenuBar/btn_cj
wait_until panel LuckyDraw open 3
tap LuckyDraw/Bg/rewards/btn_spin
wait_until panel SpinRewardPanel open 30
wait 1
tap SpinRewardPanel/Bg/btn_get
wait_until panel SpinRewardPanel closed 5
expect text TopMenuBar/text_key equals "1"
)"}},
     .rules = R"({"initial_keys": 2})"},
    {.name = "SignInIsPaidOnceAndShown",
     .steps = {{"sign/claim", R"(
wait_until panel SignPanel open 5
wait 1
tap SignPanel/Bg/btn_get
wait_until panel RedBagRewardPanel open 20
wait 3
tap RedBagRewardPanel/Bg/normal_up/btn_get
wait_until panel SignPanel closed 5
)"}},
     .before = [](UnknownOutcome&, const Server& server, const Fault&) {
       server.control("clock", R"({"advance_s": 86400})");
     }},
    // A tier of 0.3 yuan after one video, 20000 chips to start with; the withdrawal's progress
    // reward loses its answer too.
    {.name = "WithdrawalAndItsProgressRewardArePaidOnceAndShown",
     .steps = {{"cash/apply", R"(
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
)"}},
     .rules = R"({"initial_chips": 20000, "cash": {"condition": {"day_1": [
      {"order": 1, "type": "ad", "amount": 1}, {"order": 2, "type": "ad", "amount": 0},
      {"order": 3, "type": "ad", "amount": 0}]},
    "list": [{"order": 1, "chips": 3000, "cash": 0.3}, {"order": 2, "chips": 10000, "cash": 1},
             {"order": 3, "chips": 50000, "cash": 5}]}})",
     .before = [](UnknownOutcome&, const Server& server, const Fault& f) {
       server.control("fault", withPath(f.json, "cash/reward"));
     },
     .after = [](UnknownOutcome& t, const Server& server, const Fault&) {
       EXPECT_EQ(t.PaidRequests(server, "cash/reward"), 1);
       t.ExpectClientAtTheServer(server, "cash/reward");
     }},
    // Harvested and replanted, so that plot 1 grows again; then watered through its free use.
    {.name = "WateringIsGivenOnceAndShown",
     .steps = {{"land/water", R"(
wait_until active Land1/btn_mature 5
tap Land1/btn_mature
wait_until panel RedBagPanel open 5
tap RedBagPanel/Bg/%CROP%/btn_ad
wait_until panel RedBagRewardPanel open 20
wait 1
tap RedBagRewardPanel/Bg/%CROP%_up/btn_get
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
)"}}},
    // Fertiliser needs a growing crop; the client starts with a full bar of points in its store.
    {.name = "AFullBarFertilisesOnceAndIsNotGivenBack",
     .steps = {{"game/manure", R"(
wait_until exists Link/board/items/2-0 5
wait 1.2
expect text Link/bar/text_process equals "100%"
tap Link/bar/btn_sf
wait_until panel LandEventPanel open 3
tap LandEventPanel/Bg/btn_event_noad
wait_until idle 60
wait 1
expect text Link/bar/text_process equals "0%"
)",
       /*paysOnce=*/false}},
     .ripe = false,
     .before = [](UnknownOutcome& t, const Server&, const Fault&) {
       eng::Json stored = playthrough::readJson(t.prefs());
       ASSERT_TRUE(stored.is_object());
       stored["eliminate_score"] = {{"i", 1500}};
       std::ofstream(t.prefs()) << eng::dumpJson(stored);
     },
     .after = [](UnknownOutcome& t, const Server& server, const Fault&) {
       EXPECT_EQ(t.control(server, "player?user=" + t.user)["count"].value("game_manure_count", -1), 1);
       EXPECT_EQ(t.file("after.json")["count"].value("game_manure_count", -2), 1);
       EXPECT_EQ(playthrough::readJson(t.prefs())["eliminate_score"].value("i", -1), 0) << "the bar was not given back";
     }},
    {.name = "TheTimedEnvelopeIsPaidOnceAndShown",
     .steps = {{"time/claim", R"(
wait_until panel RedBagPanel open 70
wait 0.5
tap RedBagPanel/Bg/normal/btn_ad
wait_until panel RedBagRewardPanel open 20
wait 1
tap RedBagRewardPanel/Bg/normal_up/btn_get
wait_until panel RedBagRewardPanel closed 5
)"}}},
    // A friend activated on the server brings 1.5 yuan of commission.
    {.name = "ACommissionWithdrawalIsTakenOnceAndShown",
     .steps = {{"custom_invite/redeem", R"(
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
)",
       /*paysOnce=*/false}},
     .before = [](UnknownOutcome& t, const Server& server, const Fault&) {
       auto added = eng::parseJson(server.control("invite_friend", R"({"user": ")" + t.user + R"(", "nickname": "小红"})"));
       ASSERT_TRUE(added && added->contains("friend"));
       t.friendId = (*added)["friend"];
       server.control("invite_activate",
                      R"({"user": ")" + t.user + R"(", "friend": ")" + t.friendId + R"(", "amount": 1.5})");
     },
     // A commission of 0 more credits nothing and answers with the server's state.
     .after = [](UnknownOutcome& t, const Server& server, const Fault&) {
       auto state = eng::parseJson(server.control(
           "invite_commission", R"({"user": ")" + t.user + R"(", "friend": ")" + t.friendId + R"(", "amount": 0})"));
       ASSERT_TRUE(state && state->contains("custom_invite"));
       EXPECT_NEAR((*state)["custom_invite"].value("invite_cash", -1.0), 1.2, 1e-6) << "withdrawn once";
     }},
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

TEST_P(UnknownOutcome, EachRequestPaysOnceAndTheClientEndsAtTheServer) {
  const MoneyPath& money = GetParam();
  std::vector<std::string> args;
  if (money.rules) {
    rulesFile = playthrough::PlaythroughTest::testFolder("rules.json");
    std::ofstream(rulesFile) << money.rules;
    args = {"--rules", rulesFile.string()};
  }
  for (const Fault& f : kFaults) {
    SCOPED_TRACE(f.what);
    Server server(args);
    ASSERT_TRUE(server.ready());
    NewGuest(server, f.what, money.ripe);
    if (HasFatalFailure()) return;
    int64_t planted = control(server, "player?user=" + user)["land"]["lands"][0].value("timestamp", int64_t(0));
    std::string crop = goldCrop(planted, 1) ? "gold" : "normal";
    if (money.before) money.before(*this, server, f);
    if (HasFatalFailure()) return;
    for (const Step& step : money.steps) {
      SCOPED_TRACE(step.path);
      auto r = Play(server, f, step.path, replaced(step.script, "%CROP%", crop));
      ASSERT_EQ(r.code, 0) << r.output;
      if (step.paysOnce) {
        EXPECT_EQ(PaidRequests(server, step.path), 1);
      }
      ExpectClientAtTheServer(server, step.path);
    }
    if (money.after) money.after(*this, server, f);
  }
}

INSTANTIATE_TEST_SUITE_P(MoneyPaths, UnknownOutcome, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<MoneyPath>& info) { return std::string(info.param.name); });
