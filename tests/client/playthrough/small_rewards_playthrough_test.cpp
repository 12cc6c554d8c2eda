// The main screen's small reward sources played through the real client against the real local
// game server: the bubbles, the online reward and the delivery order. After each run the top bar
// shows the balance the server holds for the player.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/json/json.h"
#include "tests/client/playthrough/harness.h"

namespace fs = std::filesystem;
using playthrough::client;
using playthrough::Server;

namespace {

// Adds account setup, ledger queries and the balance check to the shared playthrough fixture,
// whose server and data folder it uses. A test first creates the player, which fills in the id
// that the queries need, then plays its script, and only then checks the top bar, since that check
// reads the tree written at the end of the play.
struct SmallRewardsPlaythrough : playthrough::PlaythroughTest {
  // The base class is constructed first, so its data folder is already set when this path is
  // built.
  fs::path tree = data / "tree.json";
  std::string user;

  // A new guest whose first crop is ripe by the next start, so that no growth is held back from
  // the balance the top bar shows.
  void NewPlayerWithARipeCrop() {
    auto r = client(server, data, playthrough::asNewGuest(R"(
wait_until idle 10
dump player player.json
)"));
    ASSERT_EQ(r.code, 0) << r.output;
    // A missing id becomes an empty string, which the next check reports together with the
    // client's output.
    user = Read(data / "shots" / "player.json").value("user_id", "");
    ASSERT_FALSE(user.empty()) << r.output;
    // Moves the server's clock on by 100 seconds between the runs, so the crop is already ripe
    // when the next client logs in.
    server.control("clock", R"({"advance_s": 100})");
  }
  // Runs the script after the automatic login, then writes the tree for the balance check.
  playthrough::Run Play(const std::string& script) {
    // The closing lines come after the test's own script, so the dump shows the screen once
    // requests have settled and three more seconds have passed.
    return client(server, data, "wait_until panel LoginPanel closed 15\n" + script + "\nwait_until idle 10\nwait 3\ndump tree " +
                                    tree.string() + "\n");
  }
  // A file that cannot be parsed is recorded as a failure but does not stop the test; the caller
  // gets an empty object, on which lookups with a default still work.
  static eng::Json Read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    auto j = eng::parseJson(text.str(), file.string());
    EXPECT_TRUE(j) << file << ": " << (j ? "" : j.error().message);
    return j ? *j : eng::Json::object();
  }
  eng::Json Ledger() { return eng::parseJson(server.get("ledger?user=" + user)).value(); }
  // Adds up the deltas of all rows with this reason, giving 0 when there are none. A sum alone
  // does not tell one payment from several.
  int Credited(const std::string& reason) {
    int sum = 0;
    // Kept in a local variable, because looping directly over the rows of a returned temporary
    // would leave the loop with a dangling reference.
    eng::Json l = Ledger();
    for (const auto& row : l["rows"])
      if (row["reason"] == reason) sum += row["delta"].get<int>();
    return sum;
  }
  void ExpectTopBarShowsTheServersBalance() {
    eng::Json player = eng::parseJson(server.get("player?user=" + user)).value();
    std::string chips = playthrough::textAt(Read(tree), "TopMenuBar/text_rp");
    std::erase(chips, ',');  // shown with group separators
    EXPECT_EQ(chips, std::to_string(player["balance"]["chips"].get<int>()));
  }
};

}  // namespace

// The right bubble must still be hidden after 4.5 seconds and appear within the next 2.5. The left
// one stays hidden while the reward panel is open, even after a further 4.5 seconds of waiting,
// and appears within 2.5 seconds of its closing.
TEST_F(SmallRewardsPlaythrough, ABubbleShowsRightThenLeftAndItsVideoCreditsWhatTheServerSays) {
  NewPlayerWithARipeCrop();
  auto r = Play(R"(
expect inactive Bubbles/right
expect inactive Bubbles/left
wait 4.5
expect inactive Bubbles/right
wait_until active Bubbles/right 2.5
expect inactive Bubbles/left
tap Bubbles/right
wait_until panel RedBagPanel open 2
expect inactive Bubbles/right
wait 1
tap RedBagPanel/Bg/normal/btn_ad
wait_until panel RedBagRewardPanel open 5
expect text RedBagRewardPanel/Bg/reward_bg/reward/chips/Text equals "x300"
wait 1
screenshot bubble_result.png
wait 3.5
expect inactive Bubbles/left
tap RedBagRewardPanel/Bg/normal_up/btn_get
wait_until panel RedBagRewardPanel closed 5
wait_until active Bubbles/left 2.5
expect inactive Bubbles/right
screenshot bubble_left.png
)");
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Credited("bubble"), 300) << Ledger().dump();
  ExpectTopBarShowsTheServersBalance();
}

TEST_F(SmallRewardsPlaythrough, TheOnlineButtonCountsDownWaitsAndAtZeroShowsTheAnnouncedChips) {
  NewPlayerWithARipeCrop();
  // Read before the client starts, so the popup and the ledger are both held to the amount the
  // server announced in advance.
  int announced = eng::parseJson(server.get("player?user=" + user)).value()["online"]["next_chips"].get<int>();
  // After 10 seconds the badge only has to contain "00:2", which accepts anything from 20 to 29
  // seconds left and so tolerates some delay. The raw string breaks off inside the quoted text to
  // insert the amount: for 40, the script line ends in "红包劵x40" with the closing quote supplied by
  // the second literal.
  auto r = Play(R"(
wait_until active Online/btn_online/badge 2
expect text Online/btn_online/badge/text_time equals "00:30"
wait 10
expect text Online/btn_online/badge/text_time contains "00:2"
tap Online/btn_online
wait_until panel MessagePanel open 2
expect text MessagePanel/Bg/text_content equals "请耐心等待倒计时结束，即可领取红包"
tap MessagePanel/Bg/btn_ok
wait_until panel MessagePanel closed 2
wait_until inactive Online/btn_online/badge 25
screenshot online_ready.png
tap Online/btn_online
wait_until panel SpinRewardPanel open 5
expect text SpinRewardPanel/Bg/text_reward equals "红包劵x)" +
                std::to_string(announced) + R"("
wait 1
tap SpinRewardPanel/Bg/btn_get
wait_until panel SpinRewardPanel closed 3
expect active Online/btn_online/badge
expect text Online/btn_online/badge/text_time equals "00:30"
)");
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Credited("online"), announced) << Ledger().dump();
  ExpectTopBarShowsTheServersBalance();
}

TEST_F(SmallRewardsPlaythrough, ARefusedOnlineClaimShowsNoPrizeAndChangesNoBalance) {
  NewPlayerWithARipeCrop();
  // The total over the whole ledger, compared again after the run; it would also reveal a credit
  // booked under a reason other than "online".
  int64_t before = Ledger()["sum"].get<int64_t>();
  server.control("fault", R"({"path": "online_rp/claim", "count": 1, "code": 3002})");
  // The panel is checked twice, two seconds apart, to catch a prize that shows up late. The badge
  // must be back afterwards, so a refused claim leads to a new countdown.
  auto r = Play(R"(
wait_until inactive Online/btn_online/badge 35
tap Online/btn_online
wait_until text Toast/bg/text equals "Error!" 5
expect panel SpinRewardPanel closed
wait 2
expect panel SpinRewardPanel closed
expect active Online/btn_online/badge
)");
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(Credited("online"), 0);
  EXPECT_EQ(Ledger()["sum"].get<int64_t>(), before);
  ExpectTopBarShowsTheServersBalance();
}

TEST_F(SmallRewardsPlaythrough, TheHarvestMeetsTheOrderWhoseDeliveryFliesTheKeyToTheTopBar) {
  NewPlayerWithARipeCrop();
  // Tapping the order at "0/1" must only bring up the message. The harvest then completes it, and
  // the second tap delivers. The key count is still "0" when the client falls idle and turns to
  // "1" within three seconds, so the bar changes only after the request is done.
  auto r = Play(R"(
wait_until active Land1/btn_mature 5
expect active Order/board/slot1
expect inactive Order/board/slot2
expect text Order/board/slot1/text_process equals "0/1"
expect inactive Order/btn_get/img_redpoint
tap Order/btn_get
wait_until panel MessagePanel open 2
expect text MessagePanel/Bg/text_content equals "还有任务没有完成"
tap MessagePanel/Bg/btn_ok
wait_until panel MessagePanel closed 2
tap btn_claim_all
wait_until panel LandEventPanel open 3
tap LandEventPanel/Bg/btn_event
wait_until panel RedBagRewardPanel open 5
wait 1
tap RedBagRewardPanel/Bg/normal_up/btn_get
wait_until panel RedBagRewardPanel closed 5
wait_until active Order/btn_get/img_redpoint 3
expect active Order/board/slot1/img_complete
expect inactive Order/board/slot1/text_process
screenshot order_ready.png
tap Order/btn_get
wait_until idle 5
expect text TopMenuBar/text_key equals "0"
wait_until text TopMenuBar/text_key equals "1" 3
)");
  ASSERT_EQ(r.code, 0) << r.output;
  eng::Json player = eng::parseJson(server.get("player?user=" + user)).value();
  EXPECT_EQ(player["order"]["key"], 1);
  // The replanted crop grows again; once it is ripe nothing is held back from the balance.
  server.control("clock", R"({"advance_s": 100})");
  // Does almost nothing itself; it starts the client again so that a new tree is dumped with the
  // regrown crop ripe.
  auto again = Play("wait 1");
  ASSERT_EQ(again.code, 0) << again.output;
  ExpectTopBarShowsTheServersBalance();
}

TEST_F(SmallRewardsPlaythrough, WithEveryCropRipeTheFertiliseButtonSpendsNothingAndSaysWhy) {
  NewPlayerWithARipeCrop();
  auto r = Play(R"(
wait_until active Land1/btn_mature 5
tap Link/bar/btn_sf
wait_until text Toast/bg/text equals "作物都已成熟，先收获再施肥吧" 2
wait_until idle 5
dump requests requests.json
)");
  ASSERT_EQ(r.code, 0) << r.output;
  // Turned back into one text, so the word is found in whichever field of a request it might
  // appear.
  std::string requests = Read(data / "shots" / "requests.json").dump();
  EXPECT_EQ(requests.find("manure"), std::string::npos) << requests;
  eng::Json ledger = Ledger();
  // A row without a path counts as an empty string, which passes the check.
  for (const auto& row : ledger["rows"]) EXPECT_EQ(row.value("path", "").find("manure"), std::string::npos) << row.dump();
  ExpectTopBarShowsTheServersBalance();
}

TEST_F(SmallRewardsPlaythrough, TheTimedEnvelopeThatOpensByItselfTakesNoTapBegunBeforeItWasThere) {
  // A press already down when the envelope appears, and a tap begun the instant it appears,
  // were meant for the farm; a tap a moment later claims it, once.
  NewPlayerWithARipeCrop();
  // The press is held from before the envelope opens and released once it is there; neither that
  // nor the immediate tap may claim it. After waits of 0.2 and 0.4 seconds the same button must
  // work.
  auto r = Play(R"(
press RedBagPanel/Bg/btn_get
wait_until panel RedBagPanel open 75
release
expect panel RedBagPanel open
tap RedBagPanel/Bg/btn_get
wait 0.2
expect panel RedBagPanel open
wait 0.4
tap RedBagPanel/Bg/btn_get
wait_until panel RedBagRewardPanel open 5
)");
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_GT(Credited("time_no_ad"), 0) << Ledger().dump();
  int claims = 0;
  eng::Json ledger = Ledger();
  // The sum above only shows that something was paid; counting the rows shows that it was paid
  // once.
  for (const auto& row : ledger["rows"]) claims += row["reason"] == std::string("time_no_ad");
  EXPECT_EQ(claims, 1) << ledger.dump();
}

TEST_F(SmallRewardsPlaythrough, OneGuideHandAtATimeAndNoneOverAPanel) {
  // The ripe corn's hand and the link board's are both waiting on the first screen: the
  // harvest's shows first, one only once the harvest is done, and none over the dialog.
  NewPlayerWithARipeCrop();
  // The tree paths of the hands that are looked for; a hand at another path would go unnoticed
  // until it is added here.
  const char* hands[] = {"Guides/guide1", "Guides/guide3", "TopMenuBar/btn_redeem/guide4", "Link/guide"};
  // Takes three snapshots: the farm before the harvest, the open harvest dialog, and the farm
  // after the reward panel has closed.
  std::string script = R"(
wait_until active Land1/btn_mature 5
wait 0.5
dump tree first.json
tap btn_claim_all
wait_until panel LandEventPanel open 3
wait 0.5
dump tree offer.json
tap LandEventPanel/Bg/btn_event
wait_until panel RedBagRewardPanel open 10
wait 1
tap RedBagRewardPanel/Bg/normal_up/btn_get
wait_until panel RedBagRewardPanel closed 5
wait 1
dump tree after.json
)";
  auto r = Play(script);
  ASSERT_EQ(r.code, 0) << r.output;
  // Returns the paths of the active hands in one snapshot, in the order of the list above, so an
  // expected result can be written as a plain vector.
  auto shownHands = [&](const char* file) {
    eng::Json tree = Read(data / "shots" / file);
    std::vector<std::string> shown;
    for (const char* hand : hands)
      if (playthrough::activeAt(tree, hand)) shown.push_back(hand);
    return shown;
  };
  EXPECT_EQ(shownHands("first.json"), std::vector<std::string>{"Guides/guide1"});
  EXPECT_TRUE(shownHands("offer.json").empty()) << "the harvest-all dialog covers the farm";
  std::vector<std::string> after = shownHands("after.json");
  // Only the number is fixed here: after the harvest exactly one hand must show, whichever it is.
  EXPECT_EQ(after.size(), 1u) << (after.empty() ? "none" : after[0] + " and more");
}
