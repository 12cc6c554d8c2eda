// Cash redemption played through the real client against the real local game server: a
// withdrawal with its progress reward, a used-up tier, the video rule, a refusal by the server,
// a double tap, and the history. After each run the top bar shows the balance the server holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/json/json.h"
#include "tests/client/playthrough/harness.h"

namespace fs = std::filesystem;
using playthrough::client;
using playthrough::Server;

namespace {

// Tiers 0.3 yuan (3000 chips), 1 yuan (10000) and 5 yuan (50000); tier 1 needs `videos` videos on
// the first day, tier 2 none.
std::string rulesFile(int videos) {
  // Braces decide the JSON shape: a list of pairs that each start with a string becomes an object,
  // any other list an array. So "day_1" and "list" are arrays of objects, matched by "order", and
  // changing the nesting depth changes the type the server reads.
  eng::Json rules = {
      {"initial_chips", 20000},
      {"cash",
       {{"condition",
         {{"day_1", {{{"order", 1}, {"type", "ad"}, {"amount", videos}}, {{"order", 2}, {"type", "ad"}, {"amount", 0}},
                     {{"order", 3}, {"type", "ad"}, {"amount", 0}}}}}},
        {"list",
         {{{"order", 1}, {"chips", 3000}, {"cash", 0.3}},
          {{"order", 2}, {"chips", 10000}, {"cash", 1}},
          {{"order", 3}, {"chips", 50000}, {"cash", 5}}}}}}};
  // The process id and the video count keep parallel test processes and the differently configured
  // fixtures off each other's file.
  fs::path file = fs::temp_directory_path() / ("farm_redeem_rules_" + std::to_string(::getpid()) + "_" +
                                               std::to_string(videos) + ".json");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // its path reaches the server.
  std::ofstream(file) << eng::dumpJson(rules);
  return file.string();
}

// Each test gets its own server, rules file and client data directory. The usual order is
// NewPlayer, then any fault, then Play, then checks against the server's ledger and player record.
struct RedeemPlaythrough : ::testing::Test {
  explicit RedeemPlaythrough(int videos = 1) : rules(rulesFile(videos)), server({"--rules", rules}) {}
  // Must stay declared before server: members are initialized in declaration order, and the
  // server's arguments use this path.
  std::string rules;
  Server server;
  fs::path data = fs::temp_directory_path() / ("farm_redeem_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Written at the end of Play and read by ExpectShownBalancesAreTheServers.
  fs::path tree = data / "tree.json";
  // Empty until NewPlayer fills it; Ledger and Player put it in their queries, so they need
  // NewPlayer first.
  std::string user;

  // A fatal failure here skips the test body, while TearDown still runs and removes the files.
  void SetUp() override { ASSERT_TRUE(server.ready()) << "farm-server did not start"; }
  void TearDown() override {
    fs::remove_all(data);
    fs::remove(rules);
  }

  // A new guest whose first crop is ripe by the next start, so that no growth is held back from
  // the balance shown.
  void NewPlayer() {
    // The assertions below need a function returning void, so the id is handed over through the
    // user member.
    auto r = client(server, data, playthrough::asNewGuest(R"(
wait_until idle 10
dump player player.json
)"));
    ASSERT_EQ(r.code, 0) << r.output;
    // The dump was given a bare file name, which lands under data/shots. A missing id becomes an
    // empty string and is caught by the next assertion.
    user = Read(data / "shots" / "player.json").value("user_id", "");
    ASSERT_FALSE(user.empty()) << r.output;
    server.control("clock", R"({"advance_s": 100})");
  }
  // Nothing taps the login button here: the client must log in by itself from what NewPlayer's run
  // left in data. The closing idle and three-second waits let requests and balance changes settle
  // before the tree is dumped.
  playthrough::Run Play(const std::string& script) {
    return client(server, data, "wait_until panel LoginPanel closed 15\nwait_until idle 10\n" + script +
                                    "\nwait_until idle 10\nwait 3\ndump tree " + tree.string() + "\n");
  }
  // Returns a value, so it reports a parse failure with EXPECT and hands back an empty object for
  // the caller to go on with.
  static eng::Json Read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    auto j = eng::parseJson(text.str(), file.string());
    EXPECT_TRUE(j) << file << ": " << (j ? "" : j.error().message);
    return j ? *j : eng::Json::object();
  }
  // Ledger and Player ask the server anew on each call, so they show the state at that moment and
  // belong after the run under test.
  eng::Json Ledger() { return eng::parseJson(server.get("ledger?user=" + user)).value(); }
  eng::Json Player() { return eng::parseJson(server.get("player?user=" + user)).value(); }
  std::vector<int> Rows(const std::string& reason) {
    std::vector<int> out;
    // The local copy keeps the document alive during the loop; iterating over Ledger()["rows"]
    // directly could leave a reference into a destroyed temporary.
    eng::Json ledger = Ledger();
    for (const auto& row : ledger["rows"])
      if (row["reason"] == reason) out.push_back(row["delta"].get<int>());
    return out;
  }
  // Needs a finished Play whose script leaves RedeemPanel open, since its balance is read from the
  // same dump. Only the top bar uses separators: "7,860" there must match "7860" in the panel.
  void ExpectShownBalancesAreTheServers() {
    std::string chips = std::to_string(Player()["balance"]["chips"].get<int>());
    std::string bar = playthrough::textAt(Read(tree), "TopMenuBar/text_rp");
    std::erase(bar, ',');  // shown with group separators
    EXPECT_EQ(bar, chips);
    EXPECT_EQ(playthrough::textAt(Read(tree), "RedeemPanel/Bg/top/text_rb"), chips);
  }
};

// TEST_F creates fixtures without arguments, so each other video count gets its own derived type.
struct RedeemWithoutVideos : RedeemPlaythrough {
  RedeemWithoutVideos() : RedeemPlaythrough(2) {}
};
struct RedeemFreeTier : RedeemPlaythrough {
  RedeemFreeTier() : RedeemPlaythrough(0) {}
};

// One video (a bubble), the first tier, its progress reward through a video, the used-up tier,
// the next tier, then the history.
TEST_F(RedeemPlaythrough, AWithdrawalPaysThroughTheServerAndTheHistoryListsItNewestFirst) {
  NewPlayer();
  // The balance runs 20360 - 3000 = 17360, + 500 = 17860, then - 10000 = 7860. At 10000 chips a
  // yuan, 20360 shows as 2.04. The used-up 0.3 yuan tier moves to the last slot, so item1 is then
  // the 1 yuan tier and item3 the spent one.
  auto r = Play(R"(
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
expect text RedeemPanel/Bg/tiers/item1/text_amount equals "0.3元"
expect text RedeemPanel/Bg/tiers/item1/left/Text equals "今日剩余1次"
expect text RedeemPanel/Bg/tiers/item2/text_amount equals "1元"
expect text RedeemPanel/Bg/top/text_rb equals "20360"
expect text RedeemPanel/Bg/top/text_rmb equals "≈2.04元"
wait 1
screenshot redeem.png
tap RedeemPanel/Bg/btn_redeem
wait_until panel RedeemRewardPanel open 5
expect text Toast/bg/text equals "提现成功"
expect text RedeemPanel/Bg/top/text_rb equals "17360"
expect text RedeemPanel/Bg/tiers/item1/text_amount equals "1元"
expect text RedeemPanel/Bg/tiers/item3/text_amount equals "0.3元"
expect active RedeemPanel/Bg/tiers/item3/tom
expect inactive RedeemPanel/Bg/tiers/item3/left
expect text RedeemRewardPanel/Bg/text_next equals "<color=#FF5400>1元</color>提现进度"
expect text RedeemRewardPanel/Bg/text_bar equals "17360/10000"
wait 1.5
screenshot redeem_reward.png
tap RedeemRewardPanel/Bg/btn_get
tap RedeemRewardPanel/Bg/btn_get
wait_until panel RedBagRewardPanel open 5
wait_until panel RedeemRewardPanel closed 2
expect text RedBagRewardPanel/Bg/reward_bg/reward/chips/Text equals "x500"
wait 4
tap RedBagRewardPanel/Bg/normal_up/btn_get
wait_until panel RedBagRewardPanel closed 5
wait 2
expect text RedeemPanel/Bg/top/text_rb equals "17860"
tap RedeemPanel/Bg/tiers/item3
tap RedeemPanel/Bg/btn_redeem
wait_until text Toast/bg/text equals "明日再提" 2
wait 2
tap RedeemPanel/Bg/tiers/item1
tap RedeemPanel/Bg/btn_redeem
wait_until panel RedeemRewardPanel open 5
wait 1
tap RedeemRewardPanel/Bg/btn_close
wait_until panel RedeemRewardPanel closed 3
wait_until idle 5
tap RedeemPanel/Bg/btn_history
wait_until panel RedeemHistoryPanel open 2
wait 1
expect inactive RedeemHistoryPanel/Bg/img_empty
expect text "RedeemHistoryPanel/Bg/list/Table View Content/row0/text_amount" equals "1.0元"
expect text "RedeemHistoryPanel/Bg/list/Table View Content/row0/text_desc" equals "提现中"
expect text "RedeemHistoryPanel/Bg/list/Table View Content/row1/text_amount" equals "0.3元"
screenshot redeem_history.png
tap RedeemHistoryPanel/Bg/top/btn_close
wait_until panel RedeemHistoryPanel closed 2
)");
  ASSERT_EQ(r.code, 0) << r.output;
  // Ledger rows come oldest first, the reverse of the history panel, where row0 is the later 1
  // yuan withdrawal.
  EXPECT_EQ(Rows("cash"), (std::vector<int>{-3000, -10000})) << Ledger().dump();
  // A single entry although btn_get was tapped twice; the second reward panel was dismissed with
  // btn_close and adds none.
  EXPECT_EQ(Rows("cash_reward"), (std::vector<int>{500}));
  eng::Json p = Player();
  // These are withdrawals left: tiers 1 and 2 are spent, tier 3 was not touched.
  EXPECT_EQ(p["cash"]["count"].dump(), R"({"1":0,"2":0,"3":1})");
  EXPECT_EQ(Ledger()["sum"], p["balance"]["chips"]);
  ExpectShownBalancesAreTheServers();
}

// The rules ask for two videos and the script watches none, so the toast names the full two.
TEST_F(RedeemWithoutVideos, TheVideoRuleSaysHowManyAreLeftAndSendsNothing) {
  NewPlayer();
  auto r = Play(R"(
tap TopMenuBar/btn_redeem
wait_until panel RedeemPanel open 2
tap RedeemPanel/Bg/btn_redeem
wait_until text Toast/bg/text equals "观看2个广告后可提" 2
expect panel RedeemRewardPanel closed
)");
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(Rows("cash").empty());
  EXPECT_EQ(Player()["cash"]["count"]["1"], 1);
  ExpectShownBalancesAreTheServers();
}

TEST_F(RedeemFreeTier, ARefusalByTheServerChangesNothingAndTheHistoryStaysEmpty) {
  NewPlayer();
  // With a count of 1 the fault answers one cash/apply request, the one the script's single tap on
  // btn_redeem sends.
  server.control("fault", R"({"path": "cash/apply", "count": 1, "code": 6005})");
  auto r = Play(R"(
tap TopMenuBar/btn_redeem
wait_until panel RedeemPanel open 2
tap RedeemPanel/Bg/btn_redeem
wait_until text Toast/bg/text equals "提现失败,请重试" 5
expect panel RedeemRewardPanel closed
expect text RedeemPanel/Bg/tiers/item1/text_amount equals "0.3元"
expect text RedeemPanel/Bg/tiers/item1/left/Text equals "今日剩余1次"
expect text RedeemPanel/Bg/top/text_rb equals "20060"
tap RedeemPanel/Bg/btn_history
wait_until panel RedeemHistoryPanel open 2
expect active RedeemHistoryPanel/Bg/img_empty
expect missing "RedeemHistoryPanel/Bg/list/Table View Content/row0"
)");
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(Rows("cash").empty());
  EXPECT_EQ(Player()["cash"]["count"]["1"], 1);
  ExpectShownBalancesAreTheServers();
}

TEST_F(RedeemFreeTier, ADoubleTapWithdrawsOnce) {
  NewPlayer();
  // A slow answer keeps the first withdrawal in flight while the second tap comes.
  server.control("fault", R"({"path": "cash/apply", "count": 1, "delay_ms": 1200})");
  // The two taps have no wait between them, and the 1200 ms delay fits well inside the five
  // seconds allowed for the reward panel.
  auto r = Play(R"(
tap TopMenuBar/btn_redeem
wait_until panel RedeemPanel open 2
tap RedeemPanel/Bg/btn_redeem
tap RedeemPanel/Bg/btn_redeem
wait_until panel RedeemRewardPanel open 5
)");
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Rows("cash"), (std::vector<int>{-3000})) << Ledger().dump() << r.output;
  ExpectShownBalancesAreTheServers();
}

}  // namespace
