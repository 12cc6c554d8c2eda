/*
 * Checks the player's derived figures against hand-set plots and balances: what growing plots
 * still owe, the chips shown, the verification target, small lookups and the reading of server
 * records. Plot times are offsets from the system clock read at the start of a test, and the
 * reward steps come from the config that SetUp loads. Player::Get() is shared state, so a test
 * sets the values it relies on before it reads a result. The closing test needs no player and
 * covers ReadBean and FromJson alone.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "client/account/gconfig.h"
#include "client/account/player.h"
#include "client/core/event_center.h"
#include "engine/base/log.h"
#include "tests/client/account/fixture.h"

using farm::GConfig;
using farm::LandInfoBean;
using farm::Player;
using eng::Json;

namespace {

int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The game member is built before SetUp runs, so the config is loaded while a game already exists.
// Both timer arrays have two entries, which leaves index 2 as a plot whose reward cannot be
// computed.
struct PlayerTest : ::testing::Test {
  accounttest::Game game;
  void SetUp() override {
    // Plot 0: 100 s to mature, a reward step every 10 s; plot 1: steps of 0 s; plot 2 has no timers.
    GConfig::InitConfig(Json{{"configs", {{"land", {{"cd", {100, 100}}, {"grow_cd", {10.0, 0.0}}}}}}});
  }
};

// Replaces the plots and keeps the storage and water.
void setLands(Player& p, std::vector<LandInfoBean> lands) {
  farm::LandGameBean land = p.Land();
  land.lands = std::move(lands);
  p.SetLandInfo(land);
}

TEST_F(PlayerTest, LeftRewardCountsTheStepsNotYetPaidAndIsZeroWhereItCannotBeComputed) {
  const int64_t now = nowSeconds();
  struct Case {
    const char* what;
    int index;
    LandInfoBean plot;
    int64_t expected;
  };
  // A plot lists its planting time, the start of growth and the reward. In the first row growth
  // lasts 100 s in steps of 10 s, so a step is worth 100 / 10 = 10; 35 s hold 3 whole steps, 30 is
  // paid and 70 is left. The next step is 5 s away, so a clock tick during the test changes
  // nothing. In the fourth row growth starts at planting + 100 s, which leaves no steps to divide
  // the reward by.
  const Case cases[] = {
      {"growing: 3 of 10 steps passed", 0, {now - 35, now - 35, 100}, 70},
      {"not planted", 0, {0, now - 35, 100}, 0},
      {"mature", 0, {now - 200, now - 200, 100}, 0},
      {"grow start at the end: no steps", 0, {now - 35, now + 65, 100}, 0},
      {"a step of 0 s", 1, {now - 35, now - 35, 100}, 0},
      {"no timers for the plot", 2, {now - 35, now - 35, 100}, 0},
  };
  for (auto& c : cases) {
    Player& p = Player::Get();
    std::vector<LandInfoBean> lands(3);
    lands[size_t(c.index)] = c.plot;
    setLands(p, lands);
    EXPECT_EQ(p.GetLeftReward(c.index), c.expected) << c.what;
  }
  // The last case left three plots, so index 7 lies past the end and has to give 0.
  EXPECT_EQ(Player::Get().GetLeftReward(7), 0) << "no such plot";
}

TEST_F(PlayerTest, ChipsShowTheBalanceLessWhatGrowingPlotsStillOwe) {
  const int64_t now = nowSeconds();
  Player& p = Player::Get();
  p.SetBalance({0, 1000});
  setLands(p, {});
  EXPECT_EQ(p.Chips(), 1000) << "no plots";
  setLands(p, {{0, 0, 0}, {now - 200, now - 200, 50}});
  EXPECT_EQ(p.Chips(), 1000) << "nothing growing";
  // Plots 0 and 2 are equally old, but only plot 0 has a step length. It owes 70, plot 2 counts as
  // 0, and 1000 - 70 = 930.
  setLands(p, {{now - 35, now - 35, 100}, {0, 0, 0}, {now - 35, now - 35, 100}});
  EXPECT_EQ(p.Chips(), 930) << "one growing plot with timers, one without";
}

TEST_F(PlayerTest, AHeldRewardNeverShowsAsALossAndTheFigureLandsOnTheNewBalance) {
  // A harvest answer replants the plot and holds the credited balance aside: the new crop's
  // growth must not come off the old balance while the envelopes fly.
  const int64_t now = nowSeconds();
  Player& p = Player::Get();
  p.SetBalance({0, 1000});
  setLands(p, {{now - 200, now - 200, 50}});
  ASSERT_EQ(p.Chips(), 1000) << "ripe: nothing owed";
  farm::BalanceBean credited = p.Balance();
  credited.chips = 1000 + 300 + 100;  // reward 300, the replanted crop's whole growth 100
  setLands(p, {{now, now, 100}});
  p.SetBalanceCache(credited);
  EXPECT_EQ(p.Chips(), 1000) << "held: the last figure shown, not 1000 - 100";
  // From here 1400 is the balance. The crop planted at `now` has paid no step yet, so 1400 - 100 =
  // 1300; this holds as long as the test gets here within the first 10 s step.
  p.ApplyBalanceCache();
  EXPECT_EQ(p.Chips(), 1300) << "landed: the new balance less the growth still owed";
  // Copied after the cache was applied, so nothing is held any more and the lower balance counts
  // immediately: 400 - 100 = 300.
  farm::BalanceBean spent = p.Balance();
  spent.chips = 400;
  p.SetBalance(spent);
  EXPECT_EQ(p.Chips(), 300) << "a spend shows at once";
}

TEST(VerifyTargetTest, TheTargetFollowsTheSharedSchemeIncludingWrappingArithmetic) {
  struct Case {
    int64_t seed;
    float x, y;
  };
  // Worked out independently with the server's 64-bit wrapping arithmetic.
  const Case cases[] = {{0, 185, 90}, {1, 136, 84}, {123456789, 139, -95}, {int64_t(1) << 62, -263, -428}};
  // Seed 2^62 is the row that reaches the wrap: even doubling it leaves the int64 range.
  for (auto& c : cases) {
    auto [x, y] = farm::VerifyTarget(c.seed, 48271, 12345, 2147483647);
    EXPECT_EQ(x, c.x) << c.seed;
    EXPECT_EQ(y, c.y) << c.seed;
  }
  // The last argument is the modulus; zero gives the origin instead of a division by zero.
  EXPECT_EQ(farm::VerifyTarget(5, 1, 1, 0), std::make_pair(0.0f, 0.0f)) << "a zero modulus";
}

TEST_F(PlayerTest, VerifyNumUsesTheSettingsConstants) {
  Player& p = Player::Get();
  p.SetVerifyNum(123456789);
  const auto& v = game.context().settings().verify;
  // The expected pair comes from the same function, so this checks which constants reach it and in
  // what order, not the arithmetic.
  EXPECT_EQ(p.VerifyNum(), farm::VerifyTarget(123456789, v.m, v.a, v.n));
}

TEST_F(PlayerTest, SmallLookupsHandleMissingEntries) {
  Player& p = Player::Get();
  farm::TextMap<int> guide;
  guide.set("3", 1);
  guide.set("4", 0);
  p.SetGuideInfo(guide);
  farm::TextMap<std::string> abtest;
  abtest.set("video_cd", "B");
  p.SetABTest(abtest);
  p.SetStorage({4, 5, 6});
  // A stored 1 gives false, while a stored 0 and a missing key both give true. The keys are text
  // although the lookup takes a number.
  EXPECT_FALSE(p.GetGuide(3));
  EXPECT_TRUE(p.GetGuide(4));
  EXPECT_TRUE(p.GetGuide(5));
  EXPECT_EQ(p.GetAB("video_cd"), "B");
  EXPECT_EQ(p.GetAB("other"), "X");
  // Type values are not positions in the list: 0, 2 and 9 read the first, second and third entry.
  // An empty list gives 0.
  EXPECT_EQ(p.GetStorageCountByType(farm::VegType(0)), 4);
  EXPECT_EQ(p.GetStorageCountByType(farm::VegType(2)), 5);
  EXPECT_EQ(p.GetStorageCountByType(farm::VegType(9)), 6);
  p.SetStorage({});
  EXPECT_EQ(p.GetStorageCountByType(farm::VegType(1)), 0);
}

TEST_F(PlayerTest, APiggyNotificationKeepsWhetherThePiggyCanBeOpenedAndAnnouncesIt) {
  Player& p = Player::Get();
  int updates = 0;
  auto& bus = farm::EventCenter::Get(farm::GameElement::Default);
  bus.Add(farm::EventID::UpdatePig, farm::ActionDo::EventCallback<>(this, "pig", [&] { ++updates; }));
  p.SetPiggyInfo({1, 10, 2});
  // This call replaces chips and cache but leaves chance at the 1 set just before. Both setters
  // announce the change, hence two updates.
  p.SetPiggy({30, 20, 5});
  EXPECT_EQ(p.PiggyInfo().chance, 1);
  EXPECT_EQ(p.PiggyInfo().chips, 30);
  EXPECT_EQ(p.PiggyInfo().cache, 5);
  EXPECT_EQ(updates, 2);
}

TEST_F(PlayerTest, ALoginAnswerWithoutOptionalRecordsFillsDefaults) {
  farm::JsonInterface::RegisterLaunchImporters();
  Json data = {{"user_id", "u1"}, {"authorization", "t"}, {"balance", {{"chips", 2.2}, {"money", "1.5"}}},
               {"date", "2026-12-22"}, {"land", {{"storage", {1, 2}}}}, {"verification_check", "77"}};
  auto info = farm::FromJson<farm::LoginInfoBean>(data);
  EXPECT_EQ(info.balance.chips, 3) << "a double in an int field is rounded up";
  EXPECT_FLOAT_EQ(info.balance.money, 1.5f);
  EXPECT_EQ(info.verification_check, 77);
  EXPECT_FALSE(info.weixin.has_value());
  // Without a weixin record the name and picture fall back to empty text. The login fills the
  // balance cache too, and with no plots nothing is owed, so Chips shows the full 3.
  Player::OnLoinSuccess(info);
  Player& p = Player::Get();
  EXPECT_EQ(p.UserID(), "u1");
  EXPECT_EQ(p.NickName(), "");
  EXPECT_EQ(p.HeadImg(), "");
  EXPECT_EQ(p.BalanceCache().chips, 3);
  EXPECT_EQ(p.Chips(), 3);
  EXPECT_TRUE(p.Land().lands.empty());
}

}  // namespace

// ReadBean fails with a message that contains the path of the bad member, where "$" alone is the
// whole record. FromJson takes the same input but always hands back a record.
TEST(BeanReaders, ReadBeanNamesTheMemberAtFaultAndFromJsonKeepsWhatItRead) {
  struct Case {
    const char* json;
    const char* error;  // "" when the record reads
  } cases[] = {
      {R"({"money":1.5,"chips":120})", ""},
      {R"({"money":1.5})", ""},  // a missing member keeps its default
      {R"({"money":1.5,"chips":{"a":1}})", "$.chips"},
      {R"([1,2])", "$: array"},
      {R"("text")", "$: string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    eng::Json json = eng::Json::parse(c.json);
    auto read = farm::ReadBean<farm::BalanceBean>(json);
    if (*c.error == '\0') {
      ASSERT_TRUE(read.ok()) << read.error().message;
      EXPECT_FLOAT_EQ(read->money, 1.5f);
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_NE(read.error().message.find(c.error), std::string::npos) << read.error().message;
    }
  }
  // The capture has to exist before the read, or the log line is missed. Money is kept although
  // chips, an array here, fails and stays at its default 0.
  eng::LogCapture log;
  farm::BalanceBean lenient = farm::FromJson<farm::BalanceBean>(eng::Json::parse(R"({"money":2.5,"chips":[1]})"));
  EXPECT_FLOAT_EQ(lenient.money, 2.5f);
  EXPECT_EQ(lenient.chips, 0);
  EXPECT_TRUE(log.contains("$.chips"));
}
