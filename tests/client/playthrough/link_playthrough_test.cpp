// The link game played through the real client against the local game server, on a fixed seed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/json/json.h"
#include "tests/client/playthrough/harness.h"

namespace fs = std::filesystem;
using playthrough::client;
using playthrough::Server;

namespace {

struct LinkPlaythrough : ::testing::Test {
  Server server;
  fs::path data = fs::temp_directory_path() / ("farm_link_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { ASSERT_TRUE(server.ready()) << "farm-server did not start"; }
  void TearDown() override { fs::remove_all(data); }
};

const std::string kSeed = "--seed 5";

// A guest logs in and the board is dealt: the guide's layout, its hand over the top row.
const char* kLogin = R"(
wait_until active LoginPanel/login 15
tap LoginPanel/login/toggle
tap LoginPanel/login/btn_login
wait_until panel LoginPanel closed 15
wait_until exists Link/board/items/2-0 5
wait 1.2
expect active Link/guide
expect text Link/bar/text_process equals "0%"
)";

// "x-y" → the vegetable of every link cell in a tree dump.
std::map<std::string, std::string> Cells(const fs::path& dump) {
  std::ifstream in(dump);
  std::stringstream ss;
  ss << in.rdbuf();
  auto doc = eng::parseJson(ss.str(), dump.string());
  std::map<std::string, std::string> out;
  if (!doc.ok()) return out;
  std::function<void(const eng::Json&, bool)> walk = [&](const eng::Json& n, bool underItems) {
    if (underItems && n.value("active", false) && n.contains("components"))
      for (const auto& c : n["components"])
        if (c.value("class", "") == "EliminateAttr") out[n.value("name", "")] = c.value("veg", "");
    if (n.contains("children"))
      for (const auto& k : n["children"]) walk(k, underItems || n.value("name", "") == "items");
  };
  for (const auto& root : *doc) walk(root, false);
  return out;
}

}  // namespace

TEST_F(LinkPlaythrough, ADragOfThreeClearsThemTheCellAboveFallsNewOnesComeInAndTheBarFills) {
  auto r = client(server, data, std::string(kLogin) + R"(
# The first deal's column 2 holds three YuMi under a QieZi.
press Link/board/items/2-0
move Link/board/items/2-1
move Link/board/items/2-2
expect inactive Link/guide
screenshot link-drag.png
release
expect text Link/bar/text_process equals "11%"
wait_until active Link/tips 1
expect text Link/tips/word equals "Good!"
wait 1.2
dump tree after-clear.json
# Two cells clear nothing.
drag Link/board/items/0-0 Link/board/items/1-0
wait 1
expect text Link/bar/text_process equals "11%"
dump tree after-pair.json
)",
                  "desktop", "", kSeed);
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("guide/complete"), std::string::npos) << "the first press completes the link guide";

  auto cleared = Cells(data / "shots" / "after-clear.json");
  ASSERT_EQ(cleared.size(), 20u) << r.output;
  EXPECT_EQ(cleared["2-0"], "QieZi") << "the top cell fell to the bottom";
  for (const char* fresh : {"2-1", "2-2", "2-3"}) EXPECT_FALSE(cleared[fresh].empty()) << fresh;
  EXPECT_EQ(cleared["0-0"], "QieZi");
  EXPECT_EQ(cleared["1-0"], "QieZi");
  EXPECT_EQ(Cells(data / "shots" / "after-pair.json"), cleared) << "a pair leaves the board as it was";
  EXPECT_TRUE(fs::exists(data / "shots" / "link-drag.png"));

  // The same seed deals the same new cells again (on a fresh server: the seed also repeats the
  // test device's id, so the same server would know the player).
  Server fresh;
  ASSERT_TRUE(fresh.ready());
  fs::path again = data.string() + "_again";
  auto r2 = client(fresh, again, std::string(kLogin) + R"(
drag Link/board/items/2-0 Link/board/items/2-1 Link/board/items/2-2
wait 1.2
dump tree after-clear.json
)",
                   "desktop", "", kSeed);
  ASSERT_EQ(r2.code, 0) << r2.output;
  EXPECT_EQ(Cells(again / "shots" / "after-clear.json"), cleared);
  fs::remove_all(again);
}

TEST_F(LinkPlaythrough, TheScoreIsKeptAcrossARestart) {
  auto first = client(server, data, std::string(kLogin) + R"(
drag Link/board/items/0-3 Link/board/items/1-3 Link/board/items/2-3
expect text Link/bar/text_process equals "11%"
wait 1
)",
                      "desktop", "", kSeed);
  ASSERT_EQ(first.code, 0) << first.output;
  auto second = client(server, data, R"(
wait_until panel LoginPanel closed 15
wait_until exists Link/board/items/2-0 5
wait 0.5
expect text Link/bar/text_process equals "11%"
expect inactive Link/guide
)",
                       "desktop", "", kSeed);
  EXPECT_EQ(second.code, 0) << second.output;
}
