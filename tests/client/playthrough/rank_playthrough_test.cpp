// The invite ranking played through the real client against the real local game server: today's
// boards page by page under the pinned own row, both boards, yesterday's boards, the prize table
// and the rules, and yesterday's prize pop-up once per server date.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "engine/json/json.h"

#include "tests/client/playthrough/harness.h"

namespace fs = std::filesystem;
using playthrough::client;
using playthrough::Server;

namespace {

// Each test gets its own server and data directory. The directory outlives the single client runs,
// so a second run starts with the guest the first one logged in. Its name joins the process id and
// the test name, so that tests running side by side do not share a player.
struct RankPlaythrough : ::testing::Test {
  Server server;
  fs::path data = fs::temp_directory_path() / ("farm_rank_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());

  void SetUp() override { ASSERT_TRUE(server.ready()) << "farm-server did not start"; }
  void TearDown() override { fs::remove_all(data); }

  // For runs after the first: the script waits for LoginPanel to close and taps no login, so an
  // earlier run must have logged in with the same data directory. The wait for idle comes before
  // the script's first tap.
  playthrough::Run Play(const std::string& script) {
    return client(server, data, "wait_until panel LoginPanel closed 15\nwait_until idle 10\n" + script);
  }
};

// A node of the first row the list shows, as a quoted path. Taps wait half a second after a
// dialog opens, for its opening animation.
std::string Row(const std::string& node) {
  // The quotes hold the path together across the spaces in "Table View Content". SpriteAt takes
  // its paths without them.
  return "\"InviteRankPanel/content/list/Table View Content/InviteRankPanelCell/" + node + "\"";
}
std::string LastRow(const std::string& node) {
  return "\"InviteRankLastPanel/img_bg/list/Table View Content/InviteRankPanelCell/" + node + "\"";
}

// A file that cannot be opened gives an empty string and no error, so the caller has to check what
// it parses from it.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The sprite of the image at `path` in a `dump tree`: the first node of the first name, then
// children by name.
std::string SpriteAt(const eng::Json& tree, const std::string& path) {
  std::stringstream steps(path);
  std::string step;
  std::getline(steps, step, '/');
  // Depth first, a node before its children. The lambda reads `step` by reference, so it has to
  // run while `step` still holds the path's first name; the loop below overwrites it.
  std::function<const eng::Json*(const eng::Json&)> first = [&](const eng::Json& n) -> const eng::Json* {
    if (n.is_object() && n.value("name", "") == step) return &n;
    // A named static and not a temporary: with a temporary in the conditional below, `kids` would
    // be a copy of the children, and the pointer returned from it would dangle.
    static const eng::Json kNone = eng::Json::array();
    const eng::Json& kids = n.is_array() ? n : (n.is_object() && n.contains("children") ? n["children"] : kNone);
    for (const eng::Json& k : kids)
      if (const eng::Json* f = first(k)) return f;
    return nullptr;
  };
  const eng::Json* n = first(tree);
  // The null test comes first, so a name that was not found ends the walk at once and leaves `n`
  // null for the check below.
  while (n && std::getline(steps, step, '/')) {
    const eng::Json* next = nullptr;
    // The rows of a list share one name; `!next` keeps the first of them, the same row that Row()
    // addresses.
    if (n->contains("children"))
      for (const eng::Json& k : (*n)["children"])
        if (k.value("name", "") == step && !next) next = &k;
    n = next;
  }
  // A missing node and a node without a sprite both give this marker. It does not begin with
  // "download:", so the caller's expectation fails with a readable value.
  if (!n || !n->contains("components")) return "<none>";
  for (const eng::Json& c : (*n)["components"])
    if (c.contains("sprite")) return c["sprite"];
  return "<none>";
}

}  // namespace

TEST_F(RankPlaythrough, TodaysBoardsPageThroughUnderTheOwnRowAndYesterdaysPrizeShowsOnceADay) {
  auto r = client(server, data, playthrough::asNewGuest(R"(
wait_until idle 10
tap Menu/btn_rank
wait_until panel InviteRankPanel open 5
wait_until text InviteRankPanel/bottom/Text equals "1/3" 10
wait 2
expect panel InviteRankTipsPanel closed
expect active )") + Row("rank_img") + R"(
expect inactive )" + Row("rank") + R"(
expect text )" + Row("reward_desc") + R"( equals "预计获得"
expect text )" + Row("reward") + R"( equals "10元"
expect text )" + Row("desc_txt") + R"( contains "今日积分"
expect text InviteRankPanel/content/mine/rank equals "300+"
expect text InviteRankPanel/content/mine/reward_desc equals "暂无奖励"
expect text InviteRankPanel/content/mine/name_txt contains "游客"
wait_until idle 10
wait 1
screenshot rank.png
dump tree tree.json
tap InviteRankPanel/bottom/btn_r
wait_until text )" + Row("rank") + R"( equals "101" 10
expect text InviteRankPanel/bottom/Text equals "2/3"
expect inactive )" + Row("reward") + R"(
tap InviteRankPanel/bottom/btn_r
wait_until text )" + Row("rank") + R"( equals "201" 10
tap InviteRankPanel/bottom/btn_r
expect text InviteRankPanel/bottom/Text equals "3/3"
tap InviteRankPanel/bottom/btn_l
tap InviteRankPanel/bottom/btn_l
tap InviteRankPanel/bottom/btn_l
expect text InviteRankPanel/bottom/Text equals "1/3"
expect active )" + Row("rank_img") + R"(
tap InviteRankPanel/content/tab_r
wait_until text InviteRankPanel/bottom/Text equals "1/2" 10
expect text )" + Row("reward") + R"( equals "20元"
expect text )" + Row("desc_txt") + R"( contains "今日幸运"
expect text InviteRankPanel/content/mine/desc_txt contains "今日幸运"
tap InviteRankPanel/header/btn_info
wait_until panel InviteRankRewardPanel open 5
wait 0.5
expect text InviteRankRewardPanel/img_bg/list/item/rank equals "第1名"
expect text InviteRankRewardPanel/img_bg/list/item/reward equals "20元"
tap InviteRankRewardPanel/img_bg/tab_l
expect text InviteRankRewardPanel/img_bg/list/item/reward equals "10元"
screenshot rank_prizes.png
tap InviteRankRewardPanel/img_bg/btn_close
wait_until panel InviteRankRewardPanel closed 5
tap InviteRankPanel/header/btn_desc
wait_until panel InviteRankInfoPanel open 5
wait 0.5
tap InviteRankInfoPanel/img_bg/btn_close
wait_until panel InviteRankInfoPanel closed 5
tap InviteRankPanel/bottom/btn_rank
wait_until panel InviteRankLastPanel open 5
wait 0.5
wait_until text InviteRankLastPanel/img_bg/Text equals "1/3" 10
expect text )" + LastRow("reward_desc") + R"( equals "获得奖励"
expect text )" + LastRow("desc_txt") + R"( contains "昨日积分"
screenshot rank_yesterday.png
tap InviteRankLastPanel/img_bg/tab_r
wait_until text InviteRankLastPanel/img_bg/Text equals "1/2" 10
tap InviteRankLastPanel/img_bg/btn_r
wait_until text )" + LastRow("rank") + R"( equals "101" 10
expect text InviteRankLastPanel/img_bg/Text equals "2/2"
tap InviteRankLastPanel/img_bg/btn_close
wait_until panel InviteRankLastPanel closed 5
tap InviteRankPanel/header/btn_back
wait_until panel InviteRankPanel closed 5
)");
  ASSERT_EQ(r.code, 0) << r.output;
  // The player's avatar on the own row and the other players' on theirs, downloaded.
  auto tree = eng::parseJson(ReadFile(data / "shots" / "tree.json"));
  ASSERT_TRUE(tree);
  EXPECT_EQ(SpriteAt(*tree, "InviteRankPanel/content/mine/icon").rfind("download:", 0), 0u);
  EXPECT_EQ(SpriteAt(*tree, "InviteRankPanel/content/list/Table View Content/InviteRankPanelCell/icon").rfind("download:", 0), 0u);

  // A new guest was not on yesterday's boards: no prize pop-up on the first day, nor again that day.
  r = Play(R"(
tap Menu/btn_rank
wait_until panel InviteRankPanel open 5
wait_until text InviteRankPanel/bottom/Text equals "1/3" 10
wait 4
expect panel InviteRankTipsPanel closed
)");
  ASSERT_EQ(r.code, 0) << r.output;

  // The next day yesterday's prize shows (after the day's sign-in, which opens first).
  server.control("clock", R"({"advance_s": 86400})");
  r = Play(R"(
wait_until panel SignPanel open 5
tap SignPanel/Bg/btn_close
wait_until panel SignPanel closed 5
wait 1
tap Menu/btn_rank
wait_until panel InviteRankPanel open 5
wait_until panel InviteRankTipsPanel open 10
expect text InviteRankTipsPanel/img_bg/reward contains "+"
wait 1
screenshot rank_tips.png
tap InviteRankTipsPanel/img_bg/Button
wait_until panel InviteRankTipsPanel closed 5
)");
  ASSERT_EQ(r.code, 0) << r.output;
}

TEST_F(RankPlaythrough, WithoutTheConfigurationTheMenuSaysNotReadyAndAsksAgain) {
  server.control("fault", R"({"path": "custom_rank/configs", "code": 1500, "count": 1})");
  auto r = client(server, data, playthrough::asNewGuest(R"(
wait_until idle 10
tap Menu/btn_rank
expect panel InviteRankPanel closed
wait_until idle 10
tap Menu/btn_rank
wait_until panel InviteRankPanel open 5
)"));
  ASSERT_EQ(r.code, 0) << r.output;
}
