// The road of one harvest with the real client and the local game server: the second plot is
// unlocked, the first ripens, is harvested through the video, the result shows the server's
// chips, the envelopes fly and the top bar lands on what the server holds; then two ripe plots
// are harvested at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/json/json.h"
#include "engine/random/random.h"
#include "tests/client/playthrough/harness.h"

namespace fs = std::filesystem;
using playthrough::client;
using playthrough::Server;
using playthrough::textAt;

namespace {

struct Harvest : playthrough::PlaythroughTest {
  eng::Json file(const std::string& name) {
    std::ifstream in(data / "shots" / name);
    std::stringstream text;
    text << in.rdbuf();
    auto j = eng::parseJson(text.str(), name);
    EXPECT_TRUE(j) << (data / "shots" / name) << ": " << (j ? "" : j.error().message);
    return j ? *j : eng::Json::object();
  }
  eng::Json control(const std::string& what) {
    auto j = eng::parseJson(server.get(what), what);
    EXPECT_TRUE(j) << what << ": " << (j ? "" : j.error().message);
    return j ? *j : eng::Json::object();
  }
  void advance(int seconds) { server.control("clock", "{\"advance_s\": " + std::to_string(seconds) + "}"); }
};

// "12,345".
std::string grouped(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

// The plot's gold roll, as the game rolls it for a crop planted at `timestamp`.
bool goldCrop(int64_t timestamp, int kind) {
  eng::Random rng(int32_t(uint32_t(uint64_t(timestamp)) + uint32_t(kind) * 10000u));
  return rng.nextInt(0, 100) < 10;
}

TEST_F(Harvest, RipePlotThroughTheVideoCreditsTheServersChipsAndTwoRipePlotsHarvestAsTwo) {
  // A new player: the first plot grows, the second is offered for unlocking through a video.
  auto first = client(server, data, playthrough::asNewGuest(R"(
wait_until active Land2/land_lock/btn_unlock 5
tap Land2/land_lock/btn_unlock
wait_until panel LandEventPanel open 5
tap LandEventPanel/Bg/btn_event
wait_until inactive Land2/land_lock 10
wait_until idle 10
dump player player.json
)"));
  ASSERT_EQ(first.code, 0) << first.output;
  std::string user = file("player.json").value("user_id", "");
  ASSERT_FALSE(user.empty());

  // An hour later both crops are ripe.
  advance(3600);
  eng::Json before = control("player?user=" + user);
  ASSERT_TRUE(before.contains("land") && before["land"].contains("lands")) << before.dump();
  int64_t planted = before["land"]["lands"][0].value("timestamp", int64_t(0));
  std::string variant = goldCrop(planted, 1) ? "gold" : "normal";

  auto second = client(server, data, R"(
wait_until panel LoginPanel closed 15
wait_until active Land1/btn_mature 5
expect active Land2/btn_mature
tap Land1/btn_mature
wait_until panel RedBagPanel open 5
expect text RedBagPanel/Bg/)" + variant + R"(/text_title equals "收获红包"
expect inactive RedBagPanel/Bg/btn_get
tap RedBagPanel/Bg/)" + variant + R"(/btn_ad
wait_until panel RedBagRewardPanel open 10
expect active RedBagRewardPanel/Bg/)" + variant + R"(_up
wait 1
screenshot result.png
dump tree result.json
tap RedBagRewardPanel/Bg/)" + variant + R"(_up/btn_get
wait 0.6
screenshot flying.png
wait 2.5
dump tree after.json
dump player after-player.json
expect inactive Land1/btn_mature
expect active Land1/process_bar
)");
  ASSERT_EQ(second.code, 0) << second.output;

  // The result showed the chips the server credited for this claim.
  eng::Json ledger = control("ledger?user=" + user);
  int64_t claimed = -1;
  for (auto& row : ledger.value("rows", eng::Json::array()))
    if (row.value("path", "") == "land/claim" && row.value("reason", "") == "harvest") claimed = row.value("delta", int64_t(-1));
  ASSERT_GT(claimed, 0) << ledger.dump();
  EXPECT_EQ(textAt(file("result.json"), "RedBagRewardPanel/Bg/reward_bg/reward/chips/Text"), "x" + std::to_string(claimed));
  EXPECT_EQ(textAt(file("result.json"), "RedBagRewardPanel/Bg/reward_bg/reward/veg/Text"), "x1");

  // After the fly-in the client holds the server's balance, and the top bar shows it less the
  // growth the replanted crop has not paid out yet.
  eng::Json after = control("player?user=" + user);
  eng::Json held = file("after-player.json");
  int64_t balance = after["balance"].value("chips", int64_t(-1));
  EXPECT_EQ(held["balance"].value("chips", int64_t(-2)), balance);
  int64_t unseen = 0;
  for (auto& land : held.value("lands", eng::Json::array())) unseen += land.value("left_reward", int64_t(0));
  EXPECT_GT(unseen, 0) << "the first plot was replanted";
  EXPECT_EQ(textAt(file("after.json"), "TopMenuBar/text_rp"), grouped(balance - unseen));

  // Another hour: the replanted crop and the unlocked one are both ripe.
  advance(3600);
  auto third = client(server, data, R"(
wait_until panel LoginPanel closed 15
wait_until active Land1/btn_mature 5
wait_until active Land2/btn_mature 5
tap Farm/btn_claim_all
wait_until panel LandEventPanel open 5
tap LandEventPanel/Bg/btn_event
wait_until panel RedBagRewardPanel open 10
expect text RedBagRewardPanel/Bg/reward_bg/reward/veg/Text equals "x2"
wait 1
screenshot claim-all.png
)");
  ASSERT_EQ(third.code, 0) << third.output;
}

}  // namespace

namespace {

// The chips a dumped tree's top bar shows ("1,460" -> 1460).
int64_t TopBarChips(const eng::Json& tree) {
  std::string text = textAt(tree, "TopMenuBar/text_rp"), digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits.empty() ? -1 : std::stoll(digits);
}

TEST_F(Harvest, TheTopBarNeverDropsWhileAHarvestPaysAndEndsOnTheServersBalanceLessTheGrowthStillOwed) {
  // The harvest answer replants the plot at once, and the new crop's growth is held back from
  // the balance shown: the figure must wait for the envelopes instead of dropping first.
  auto first = client(server, data, playthrough::asNewGuest(R"(
wait_until idle 10
dump player player.json
)"));
  ASSERT_EQ(first.code, 0) << first.output;
  std::string user = file("player.json").value("user_id", "");
  ASSERT_FALSE(user.empty());
  advance(3600);
  eng::Json before = control("player?user=" + user);
  int64_t planted = before["land"]["lands"][0].value("timestamp", int64_t(0));
  std::string variant = goldCrop(planted, 1) ? "gold" : "normal";

  // Samples: before the tap, on the answer, a tick later, then every 0.1 s through the fly-in.
  const int kFlightSamples = 30;
  std::string script = R"(
wait_until panel LoginPanel closed 15
wait_until active Land1/btn_mature 5
wait 1.2
dump tree s0.json
tap Land1/btn_mature
wait_until panel RedBagPanel open 5
tap RedBagPanel/Bg/)" + variant + R"(/btn_ad
wait_until panel RedBagRewardPanel open 10
dump tree s1.json
wait 1.1
dump tree s2.json
tap RedBagRewardPanel/Bg/)" + variant + R"(_up/btn_get
)";
  for (int i = 3; i < 3 + kFlightSamples; ++i) script += "wait 0.1\ndump tree s" + std::to_string(i) + ".json\n";
  script += "wait_until idle 10\ndump player after-player.json\n";
  auto second = client(server, data, script);
  ASSERT_EQ(second.code, 0) << second.output;

  int64_t shown = -1;
  for (int i = 0; i < 3 + kFlightSamples; ++i) {
    int64_t now = TopBarChips(file("s" + std::to_string(i) + ".json"));
    ASSERT_GE(now, 0) << "sample " << i;
    EXPECT_GE(now, shown) << "sample " << i << ": the top bar went down while a reward paid";
    shown = now;
  }
  eng::Json after = control("player?user=" + user);
  int64_t balance = after["balance"].value("chips", int64_t(-1));
  int64_t unseen = 0;
  for (auto& land : file("after-player.json").value("lands", eng::Json::array())) unseen += land.value("left_reward", int64_t(0));
  EXPECT_GT(unseen, 0) << "the plot was replanted";
  // The last sample may lag the held-back growth by a tick or two of the new crop.
  EXPECT_LE(shown, balance - unseen + 60);
  EXPECT_GE(shown, balance - unseen - 60);
  EXPECT_GT(shown, TopBarChips(file("s0.json"))) << "the reward arrived";
}

}  // namespace
