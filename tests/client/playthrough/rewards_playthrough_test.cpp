/*
 * Plays scripts through the real client against a local game server and checks that wheel spins,
 * cash steps, key draws, the sign-in and the piggy bank show and pay what the server recorded. A
 * test starts a server, runs one or more client scripts on the same data folder, and then compares
 * the run's output and the dumped UI tree with the server's ledger and player record. The player's
 * id comes from the first run's output, so it has to be remembered before any ledger or balance
 * query. The balance check also needs a tree dumped by the latest run, which is why most scripts
 * end with the dump lines.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "engine/json/json.h"

#include "tests/client/playthrough/harness.h"

namespace fs = std::filesystem;
using playthrough::client;
using playthrough::readJson;
using playthrough::Server;

namespace {

fs::path tempPath(const std::string& what) { return playthrough::scratchPath("rewards", what); }

fs::path rulesFile(const std::string& name, const std::string& json) {
  fs::path file = tempPath(name);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the path is handed to a server.
  std::ofstream(file) << json;
  return file;
}

// The text of the node at `path` in a `dump tree`: the first name anywhere, then children.
std::string textOf(const eng::Json& roots, const std::string& path) {
  // Static, so that the lambda below can return a reference to it for a node without children. An
  // array counts as its own list of children, which lets the search start at the array of roots.
  static const eng::Json kNone = eng::Json::array();
  auto children = [](const eng::Json& n) -> const eng::Json& {
    if (n.is_array()) return n;
    auto it = n.is_object() ? n.find("children") : n.end();
    return n.is_object() && it != n.end() ? *it : kNone;
  };
  // A std::function, because the search calls itself by name. It goes depth first and tests a node
  // before its children, so the first match in document order wins.
  std::function<const eng::Json*(const eng::Json&, const std::string&)> anywhere =
      [&](const eng::Json& n, const std::string& name) -> const eng::Json* {
    if (n.is_object() && n.value("name", "") == name) return &n;
    for (auto& k : children(n))
      if (auto* f = anywhere(k, name)) return f;
    return nullptr;
  };
  std::stringstream steps(path);
  std::string step;
  // Only the first step is searched at any depth; each later one must be a direct child. For
  // "TopMenuBar/text_rp", TopMenuBar may sit anywhere, but text_rp must lie right below it.
  std::getline(steps, step, '/');
  const eng::Json* n = anywhere(roots, step);
  while (n && std::getline(steps, step, '/')) {
    // Stays null when no child has the name, which ends the outer loop. The scan runs through all
    // the children, so among siblings of the same name the last is taken.
    const eng::Json* next = nullptr;
    for (auto& k : children(*n))
      if (k.value("name", "") == step) next = &k;
    n = next;
  }
  // A missing node or text comes back as a marker string, so a failed comparison prints what was
  // not found.
  if (!n) return "<no node " + path + ">";
  auto comps = n->find("components");
  if (comps != n->end())
    for (auto& c : *comps)
      if (c.contains("text")) return c["text"].get<std::string>();
  return "<no text>";
}

// Every match of the first group of `pattern` in `text`, in order.
std::vector<std::string> all(const std::string& text, const std::string& pattern) {
  std::vector<std::string> out;
  // The iterators keep a pointer to the regex, so it must be a named object that outlives the
  // loop. The default-constructed iterator in the loop marks the end.
  std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1].str());
  return out;
}

// A fresh guest on the desktop; the first plot has paid out its growth an hour later, so the
// top bar shows the whole balance.
const std::string kLogin = playthrough::asNewGuest(R"(
server_clock 3600
wait 2
)");

// Holds what the client runs of one test share: the data folder, the path of the dumped tree and
// the player's id. The folder survives from run to run, so a later script can skip the guest login
// and wait for the login panel to close; it is removed only after the test.
struct Rewards : ::testing::Test {
  // Named after the running test, so each test's client starts from its own stored state.
  fs::path data = tempPath(std::string("data_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path tree = tempPath("tree.json");
  std::string user;
  void TearDown() override {
    fs::remove_all(data);
    fs::remove(tree);
  }
  // The script's last lines dump the tree, for the balance check.
  std::string dumps() const { return "wait_until idle 10\nwait 3\ndump tree " + tree.string() + "\n"; }
  // The player of a run's login answer.
  void rememberUser(const std::string& output) {
    std::smatch id;
    // Takes the first user_id in the output and leaves the field as it was when there is none.
    if (std::regex_search(output, id, std::regex("\"user_id\":\"([^\"]+)\""))) user = id[1];
  }
  const std::string& userId() const { return user; }
  // The top bar shows what the server holds for the player.
  void expectTopBarAtServerBalance(const Server& server) {
    auto record = eng::parseJson(server.get("player?user=" + userId()));
    ASSERT_TRUE(record) << "no player record";
    std::string chips = textOf(readJson(tree), "TopMenuBar/text_rp");
    // The bar groups its digits, so "12,500" becomes "12500" before it is compared with the
    // server's plain number.
    std::erase(chips, ',');
    EXPECT_EQ(chips, std::to_string((*record)["balance"]["chips"].get<int64_t>()));
  }
  eng::Json ledger(const Server& server) { return eng::parseJson(server.get("ledger?user=" + userId())).value(); }
  // The simulated clock outruns the real one, and two spins within one real second would carry
  // the same stamp, which the server answers as one request sent twice: each spin's answer comes
  // a second late, paced in real time.
  static void spinsASecondApart(const Server& server) {
    server.control("fault", R"({"path": "wheel/play", "count": 0, "delay_ms": 1000})");
  }
};

}  // namespace

// Closing the wheel 0.3 seconds into the spin must have no effect: the panel stays open and the
// prize still arrives. The free count goes from 20 to 19 after the first spin, and a second spin
// gives the segment comparison two values.
TEST_F(Rewards, ASpinStopsOnTheSegmentTheServerFixedAndPaysWhatThePopupShows) {
  Server server;
  ASSERT_TRUE(server.ready());
  spinsASecondApart(server);
  auto r = client(server, data, std::string(kLogin) + R"(
tap Menu/btn_spin
wait_until panel LuckySpin open 3
expect text LuckySpin/Spin/text_lefttimes equals "剩余20次"
expect text LuckySpin/Spin/spin/label1 equals "红包劵"
expect text LuckySpin/Spin/spin/label6 equals "1元"
screenshot wheel.png
tap LuckySpin/Spin/btn_spin
wait 0.3
tap LuckySpin/Spin/btn_close
expect panel LuckySpin open
wait_until panel SpinRewardPanel open 15
expect text SpinRewardPanel/Bg/text_reward contains "x"
wait 1
screenshot wheel_prize.png
tap SpinRewardPanel/Bg/btn_get
wait_until panel SpinRewardPanel closed 5
expect text LuckySpin/Spin/text_lefttimes equals "剩余19次"
tap LuckySpin/Spin/btn_spin
wait_until panel SpinRewardPanel open 15
wait 1
tap SpinRewardPanel/Bg/btn_get
wait_until panel SpinRewardPanel closed 5
)" + dumps());
  ASSERT_EQ(r.code, 0) << r.output;
  rememberUser(r.output);
  auto paid = all(r.output, "\"segment\":(\\d)");
  auto stopped = all(r.output, ">>>>>转盘停在第(\\d)格");
  ASSERT_EQ(paid.size(), 2u) << r.output;
  // Compared as ordered lists, so each stop must match the answer to its own spin; the same
  // segments in another order would fail.
  EXPECT_EQ(stopped, paid);
  // Each spin paid once, as its popup said.
  eng::Json rows = ledger(server)["rows"];
  int spins = 0;
  // The ledger can hold rows from other sources, so only those of the wheel's path are counted;
  // each true comparison adds one.
  for (auto& row : rows) spins += row["path"] == "wheel/play";
  EXPECT_EQ(spins, 2);
  expectTopBarAtServerBalance(server);
  EXPECT_TRUE(fs::exists(data / "shots" / "wheel.png"));
}

// Two spins reach the targets of the first two cash steps, 1 and 2. The tap on the second step is
// therefore turned down because the first is still unclaimed, not for lack of spins.
TEST_F(Rewards, CashStepsAreClaimedInOrder) {
  Server server({"--rules", rulesFile("steps.json", R"({"wheel": {"items": [
      {"order": 1, "type": "chips", "amount": 1}, {"order": 2, "type": "cash", "amount": 0.3},
      {"order": 3, "type": "chips", "amount": 2}, {"order": 4, "type": "cash", "amount": 0.5},
      {"order": 5, "type": "chips", "amount": 3}, {"order": 6, "type": "cash", "amount": 1}],
    "cash": [{"target": 1, "cash": 0.3}, {"target": 2, "cash": 0.5}, {"target": 3, "cash": 1},
             {"target": 4, "cash": 5}]}})")
                                  .string()});
  ASSERT_TRUE(server.ready());
  spinsASecondApart(server);
  std::string spin = R"(
tap LuckySpin/Spin/btn_spin
wait_until panel SpinRewardPanel open 15
wait 1
tap SpinRewardPanel/Bg/btn_get
wait_until panel SpinRewardPanel closed 5
)";
  auto r = client(server, data, std::string(kLogin) + "tap Menu/btn_spin\nwait_until panel LuckySpin open 3\n" + spin + spin + R"(
expect text LuckySpin/Spin/steps/step1/text_amount equals "0.5元"
tap LuckySpin/Spin/steps/step1/btn_redeem
wait_until text Toast/bg/text equals "请按顺序领取!" 2
expect panel SpinRewardPanel closed
wait 2
tap LuckySpin/Spin/steps/step0/btn_redeem
wait_until panel SpinRewardPanel open 5
expect text SpinRewardPanel/Bg/text_reward equals "现金x0.30元"
wait 1
expect active LuckySpin/Spin/steps/step0/img_lq
expect inactive LuckySpin/Spin/steps/step0/text_amount
tap SpinRewardPanel/Bg/btn_get
wait_until panel SpinRewardPanel closed 5
)" + dumps());
  ASSERT_EQ(r.code, 0) << r.output;
  rememberUser(r.output);
  eng::Json rows = ledger(server)["rows"];
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back()["reason"], "wheel_step");
  // The claimed step is worth 0.3 yuan and 3000 chips, that is 10000 chips to the yuan. The second
  // step's 0.5 yuan would have given 5000, so the amount also tells which step was paid.
  EXPECT_EQ(rows.back()["delta"], 3000);
  expectTopBarAtServerBalance(server);
}

// The first run logs in and opens the wheel without spinning, which settles the account before the
// ledger is counted. The second run uses the same data folder and spins once into the refusal.
TEST_F(Rewards, ARefusedSpinShowsNoPrizeAndChangesNoBalance) {
  Server server;
  ASSERT_TRUE(server.ready());
  auto r = client(server, data, std::string(kLogin) + R"(
tap Menu/btn_spin
wait_until panel LuckySpin open 3
)" + "log \"FAULT\"\n" + dumps());
  ASSERT_EQ(r.code, 0) << r.output;
  rememberUser(r.output);
  // Counted between the two runs, so login and growth payments are already included and any
  // further row would come from the refused run.
  size_t rowsBefore = ledger(server)["rows"].size();
  server.control("fault", R"({"path": "wheel/play", "count": 1, "code": 1500})");
  auto refused = client(server, data, R"(
wait_until panel LoginPanel closed 15
wait 2
tap Menu/btn_spin
wait_until panel LuckySpin open 3
tap LuckySpin/Spin/btn_spin
wait_until text Toast/bg/text equals "Error" 15
wait 3
expect panel SpinRewardPanel closed
)" + dumps());
  ASSERT_EQ(refused.code, 0) << refused.output;
  EXPECT_NE(refused.output.find("wheel/info"), std::string::npos) << refused.output;
  EXPECT_EQ(ledger(server)["rows"].size(), rowsBefore);
  expectTopBarAtServerBalance(server);
}

namespace {

// Opens the draw and starts it. It expects the guide to be showing, so it suits a player who has
// not drawn yet; the tap on the button must hide the guide.
const char* kDraw = R"(
tap TopMenuBar/btn_cj
wait_until panel LuckyDraw open 3
expect active LuckyDraw/Bg/guide
tap LuckyDraw/Bg/rewards/btn_spin
expect inactive LuckyDraw/Bg/guide
)";

}  // namespace

// Starting with two keys, one draw must leave "1" in the top bar. As with the wheel, a tap on the
// close button while the light is running must leave the panel open.
TEST_F(Rewards, ADrawStopsTheLightOnTheServersPrizeAndTheLedgerHoldsExactlyThatPrize) {
  Server server({"--rules", rulesFile("keys.json", R"({"initial_keys": 2})").string()});
  ASSERT_TRUE(server.ready());
  auto r = client(server, data, std::string(kLogin) + kDraw + R"(
tap LuckyDraw/Bg/btn_close
expect panel LuckyDraw open
wait_until panel SpinRewardPanel open 20
wait 1
tap SpinRewardPanel/Bg/btn_get
wait_until panel SpinRewardPanel closed 5
expect text TopMenuBar/text_key equals "1"
)" + dumps());
  ASSERT_EQ(r.code, 0) << r.output;
  rememberUser(r.output);
  auto prize = all(r.output, "\"prize\":(\\d)");
  // Matches only a chips field directly followed by prize, which picks the amount won and passes
  // over chips fields elsewhere in the output.
  auto chips = all(r.output, "\"chips\":(\\d+),\"prize\"");
  auto stopped = all(r.output, ">>>>>抽奖灯停在第(\\d)格");
  ASSERT_EQ(prize.size(), 1u) << r.output;
  ASSERT_EQ(stopped.size(), 1u) << r.output;
  // Maps the server's prize number, which counts from 1, to the light's position, which counts
  // from 0. Prize 4 reads index 3 and gives position 7; prize 8 reads index 7 and gives 4. The
  // prize must lie between 1 and 8 to stay inside the table.
  const int order2item[] = {0, 1, 2, 7, 3, 6, 5, 4};
  EXPECT_EQ(std::stoi(stopped[0]), order2item[std::stoi(prize[0]) - 1]);
  eng::Json rows = ledger(server)["rows"];
  int draws = 0;
  for (auto& row : rows)
    if (row["path"] == "order/wheel") {
      ++draws;
      // at() throws if the pattern found no amount, so a missing value fails the test instead of
      // reading past the vector.
      EXPECT_EQ(std::to_string(row["delta"].get<int64_t>()), chips.at(0));
    }
  EXPECT_EQ(draws, 1);
  expectTopBarAtServerBalance(server);
}

// The first run only logs in, to fix the ledger's size before the refusal is set up. Both keys
// must still be there after the refused draw.
TEST_F(Rewards, ARefusedDrawShowsNoPrizeAndChangesNoBalance) {
  Server server({"--rules", rulesFile("keys.json", R"({"initial_keys": 2})").string()});
  ASSERT_TRUE(server.ready());
  auto first = client(server, data, std::string(kLogin) + "log \"READY\"\n");
  ASSERT_EQ(first.code, 0) << first.output;
  rememberUser(first.output);
  size_t rowsBefore = ledger(server)["rows"].size();
  server.control("fault", R"({"path": "order/wheel", "count": 1, "code": 1500})");
  auto r = client(server, data, std::string("wait_until panel LoginPanel closed 15\nwait 2\n") + kDraw + R"(
wait_until text Toast/bg/text equals "Error!" 10
wait 8
expect panel SpinRewardPanel closed
expect text TopMenuBar/text_key equals "2"
)" + dumps());
  ASSERT_EQ(r.code, 0) << r.output;
  // The light has to come to a stop even when the draw is refused; the 8 second wait in the script
  // leaves time for a wrongly shown prize to appear.
  EXPECT_NE(r.output.find(">>>>>抽奖灯停在第"), std::string::npos) << r.output;
  EXPECT_EQ(ledger(server)["rows"].size(), rowsBefore);
  expectTopBarAtServerBalance(server);
}

// Four runs on one account cover three days. The clock moves by 86400 seconds, one day, in the
// second and the fourth run, while the third stays on the day of the sign-in.
TEST_F(Rewards, ANewDayOpensTheSignInWhichPaysTheDayAndThenAPiggyBankWithChipsComesFirst) {
  Server server;
  ASSERT_TRUE(server.ready());
  // The first day has no sign-in to offer.
  auto first = client(server, data, std::string(kLogin) + "expect panel SignPanel closed\nexpect panel PiggyPanel closed\n");
  ASSERT_EQ(first.code, 0) << first.output;
  rememberUser(first.output);
  auto signIn = client(server, data, R"(
server_clock 86400
wait_until panel LoginPanel closed 15
wait_until panel SignPanel open 5
expect panel PiggyPanel closed
expect active SignPanel/Bg/btn_get
expect inactive SignPanel/Bg/complete
expect inactive SignPanel/Bg/days/day1/complete
wait 1
tap SignPanel/Bg/btn_get
wait_until panel RedBagRewardPanel open 10
wait 3
tap RedBagRewardPanel/Bg/normal_up/btn_get
wait_until panel SignPanel closed 5
)" + dumps());
  ASSERT_EQ(signIn.code, 0) << signIn.output;
  eng::Json rows = ledger(server)["rows"];
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back()["reason"], "sign");
  // The first sign-in pays 500 chips. The piggy bank then offers 50, a tenth of it, which the
  // later runs expect on the panel and in the ledger.
  EXPECT_EQ(rows.back()["delta"], 500);
  expectTopBarAtServerBalance(server);
  // The same day: the sign-in's share is in the piggy bank, which opens; signed today, so no
  // sign-in follows it, and the calendar shows the day claimed.
  auto again = client(server, data, R"(
wait_until panel LoginPanel closed 15
wait_until panel PiggyPanel open 5
expect text PiggyPanel/Bg/text_rbj equals "红包劵x50"
expect active PiggyPanel/Bg/btn_get
wait 1
tap PiggyPanel/Bg/btn_close
wait 2
expect panel SignPanel closed
tap Menu/btn_sign
wait_until panel SignPanel open 3
expect active SignPanel/Bg/complete
expect text SignPanel/Bg/complete/Text equals "已签到"
expect inactive SignPanel/Bg/btn_get
expect active SignPanel/Bg/days/day1/complete
)");
  // This run dumps no tree, so a top bar check here would read the one left by the sign-in run.
  ASSERT_EQ(again.code, 0) << again.output;
  // The next day the piggy bank opens first; claiming it leads on to the open sign-in.
  auto piggy = client(server, data, R"(
server_clock 86400
wait_until panel LoginPanel closed 15
wait_until panel PiggyPanel open 5
expect panel SignPanel closed
expect text PiggyPanel/Bg/text_rbj equals "红包劵x50"
wait 1
tap PiggyPanel/Bg/btn_get
wait_until panel SignPanel open 5
expect panel PiggyPanel closed
expect inactive SignPanel/Bg/days/day2/complete
expect active SignPanel/Bg/days/day1/complete
)" + dumps());
  ASSERT_EQ(piggy.code, 0) << piggy.output;
  // Fetched again, because rows still holds the ledger from after the sign-in. The second day's
  // sign-in is opened but not claimed, so the piggy bank's payment must be the last row.
  rows = ledger(server)["rows"];
  EXPECT_EQ(rows.back()["reason"], "piggy");
  EXPECT_EQ(rows.back()["delta"], 50);
  expectTopBarAtServerBalance(server);
}
