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

// Adds nothing to PlaythroughTest; it only gives the tests below their own suite name.
struct LinkPlaythrough : playthrough::PlaythroughTest {};

// Passed to every client run here. The expected cells and drag paths below are those of this
// seed's deal, so another seed means rewriting them.
const std::string kSeed = "--seed 5";

// A guest logs in and the board is dealt: the guide's layout, its hand over the top row.
const std::string kLogin = playthrough::asNewGuest(R"(
wait_until exists Link/board/items/2-0 5
wait 1.2
expect active Link/guide
expect text Link/bar/text_process equals "0%"
)");

// "x-y" → the vegetable of every link cell in a tree dump.
std::map<std::string, std::string> Cells(const fs::path& dump) {
  // An unreadable file gives empty text, which does not parse, and the result is an empty map;
  // callers notice through the expected cell count or contents.
  std::ifstream in(dump);
  std::stringstream ss;
  ss << in.rdbuf();
  auto doc = eng::parseJson(ss.str(), dump.string());
  std::map<std::string, std::string> out;
  if (!doc.ok()) return out;
  // underItems turns true below a node named "items" and stays true for everything under it, so
  // components elsewhere in the scene are not taken for cells. A std::function is needed because
  // the lambda calls itself.
  std::function<void(const eng::Json&, bool)> walk = [&](const eng::Json& n, bool underItems) {
    // Inactive nodes are skipped, so a cell that is hidden at the moment of the dump does not
    // count as part of the board.
    if (underItems && n.value("active", false) && n.contains("components"))
      for (const auto& c : n["components"])
        if (c.value("class", "") == "EliminateAttr") out[n.value("name", "")] = c.value("veg", "");
    if (n.contains("children"))
      for (const auto& k : n["children"]) walk(k, underItems || n.value("name", "") == "items");
  };
  for (const auto& root : *doc) walk(root, false);
  return out;
}

// The stored preferences of a client's data root, as JSON.
fs::path PrefsFile(const fs::path& data) { return data / "data" / "prefs.json"; }
// Text that does not parse gives a null value instead of a failure, so callers test for an object
// before they look up a key.
eng::Json Parse(const std::string& text) {
  auto doc = eng::parseJson(text);
  return doc.ok() ? *doc : eng::Json();
}
eng::Json ReadJson(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  auto doc = eng::parseJson(ss.str(), file.string());
  return doc.ok() ? *doc : eng::Json();
}
// -1 means that no score is stored, which keeps it apart from the 0 left after a fertilising.
int StoredScore(const fs::path& data) {
  eng::Json prefs = ReadJson(PrefsFile(data));
  // Each preference is wrapped in an object keyed by its type: "i" for this integer, "s" for the
  // account text read in ServerPlayer.
  return prefs.is_object() && prefs.contains("eliminate_score") ? prefs["eliminate_score"].value("i", -1) : -1;
}
// What a full bar of points looks like in the store when the client starts.
void StoreScore(const fs::path& data, int score) {
  // The whole store is read and written back with one key changed, so the account in it survives
  // and the next run still signs in as the same player. Call it between client runs, as the client
  // reads the score when it starts.
  eng::Json prefs = ReadJson(PrefsFile(data));
  // A missing or unreadable store reads as null and is replaced by an empty object, so that the
  // key can be set.
  if (!prefs.is_object()) prefs = eng::Json::object();
  prefs["eliminate_score"] = {{"i", score}};
  fs::create_directories(PrefsFile(data).parent_path());
  std::ofstream(PrefsFile(data)) << eng::dumpJson(prefs);
}
// The game server's record of the player (GET /control/player).
eng::Json ServerPlayer(const Server& server, const fs::path& data) {
  // The player's id comes from the client's own store, so a client must have logged in on this
  // data folder first.
  eng::Json prefs = ReadJson(PrefsFile(data));
  // The account is JSON kept as text inside the JSON store, so it is parsed a second time. The
  // default "{}" leads to an empty id, not an exception.
  eng::Json account = Parse(prefs.is_object() && prefs.contains("user_account") ? prefs["user_account"].value("s", "{}") : "{}");
  std::string cmd = "curl -s '" + server.baseUrl + "control/player?user=" + account.value("userid", "") + "'";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  // If the command could not be started, the read loop is skipped too and the empty text parses to
  // null, which FirstPlotPlanted turns into 0.
  if (p) pclose(p);
  return Parse(out);
}
// When the first plot was planted, by the server's record, or 0 when there is none.
int64_t FirstPlotPlanted(const eng::Json& player) {
  const eng::Json* lands = &player;
  // Steps down through "land" and then "lands" where they exist. A record without them stays an
  // object, fails the array test below and gives 0.
  for (const char* k : {"land", "lands"})
    if (lands->is_object() && lands->contains(k)) lands = &(*lands)[k];
  return lands->is_array() && !lands->empty() ? (*lands)[0].value("timestamp", int64_t(0)) : 0;
}

// A logged-in player comes back with a full bar and taps the fertilise button; the dialog's
// free button sends "game/manure".
const char* kFertilise = R"(
wait_until panel LoginPanel closed 15
wait_until exists Link/board/items/2-0 5
wait 1.2
expect text Link/bar/text_process equals "100%"
expect active Link/bar/bar_full
tap Link/bar/btn_sf
wait_until panel LandEventPanel open 3
tap LandEventPanel/Bg/btn_event_noad
wait_until idle 60
wait 0.5
)";

}  // namespace

// Cells are named column-row with row 0 at the bottom. Clearing 2-0, 2-1 and 2-2 drops the QieZi
// from 2-3 to 2-0, and new cells fill 2-1 to 2-3.
TEST_F(LinkPlaythrough, ADragOfThreeClearsThemTheCellAboveFallsNewOnesComeInAndTheBarFills) {
  auto r = client(server, data, std::string(kLogin) + R"(
# The first deal's column 2 holds three YuMi under a QieZi.
press Link/board/items/2-0
move Link/board/items/2-1
move Link/board/items/2-2
expect inactive Link/guide
screenshot link-drag.png
release
wait 0.4
screenshot link-fall.png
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
  // 20 is the full board, so the gaps were refilled before the dump. The count comes first because
  // operator[] on the map below would add a missing name.
  ASSERT_EQ(cleared.size(), 20u) << r.output;
  EXPECT_EQ(cleared["2-0"], "QieZi") << "the top cell fell to the bottom";
  for (const char* fresh : {"2-1", "2-2", "2-3"}) EXPECT_FALSE(cleared[fresh].empty()) << fresh;
  // These two cells hold the same vegetable, so the pair dragged in the script fails to clear
  // because of its length and not because of a mismatch.
  EXPECT_EQ(cleared["0-0"], "QieZi");
  EXPECT_EQ(cleared["1-0"], "QieZi");
  EXPECT_EQ(Cells(data / "shots" / "after-pair.json"), cleared) << "a pair leaves the board as it was";
  EXPECT_TRUE(fs::exists(data / "shots" / "link-drag.png"));

  // The same seed deals the same new cells again (on a fresh server: the seed also repeats the
  // test device's id, so the same server would know the player).
  Server fresh;
  ASSERT_TRUE(fresh.ready());
  // A sibling of the test's own folder, which TearDown does not remove; the test deletes it itself
  // at the end.
  fs::path again = data.string() + "_again";
  auto r2 = client(fresh, again, std::string(kLogin) + R"(
drag Link/board/items/2-0 Link/board/items/2-1 Link/board/items/2-2
wait 1.2
dump tree after-clear.json
)",
                   "desktop", "", kSeed);
  ASSERT_EQ(r2.code, 0) << r2.output;
  // Comparing the whole map covers the three new cells as well as the untouched ones. The drag
  // here is one command, but it takes the same path as the press and moves above.
  EXPECT_EQ(Cells(again / "shots" / "after-clear.json"), cleared);
  fs::remove_all(again);
}

// The second run gets no new guest script: it signs in with the stored token, must show the 11%
// earned before, and must not show the guide again.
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

TEST_F(LinkPlaythrough, AFullBarFertilisesTheFarmAndThePlotsTimersMoveAsTheServerAnswers) {
  // This run only creates the player and the stored account; the server's record and the score can
  // be handled after it.
  ASSERT_EQ(client(server, data, kLogin, "desktop", "", kSeed).code, 0);
  int64_t planted = FirstPlotPlanted(ServerPlayer(server, data));
  ASSERT_GT(planted, 0) << eng::dumpJson(ServerPlayer(server, data));
  // 1500 points show as "100%", which kFertilise checks before it taps the button.
  StoreScore(data, 1500);
  auto r = client(server, data, std::string(kFertilise) + R"(
expect text Link/bar/text_process equals "0%"
expect inactive Link/bar/bar_full
)",
                  "desktop", "", kSeed);
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("game/manure"), std::string::npos);
  EXPECT_EQ(StoredScore(data), 0);
  // An earlier planting time means an older crop, so the timestamp must go down. Comparing the
  // server's record proves that the request took effect there and not just on the client's bar.
  EXPECT_LT(FirstPlotPlanted(ServerPlayer(server, data)), planted) << "fertiliser brings the crop forward";
}

// Both cases run on one player and one planting time. This works because neither may change the
// plot, so planted stays the right value for the second case.
TEST_F(LinkPlaythrough, WhenGameManureFailsTheBarAndTheStoredScoreStayWhereTheyWere) {
  ASSERT_EQ(client(server, data, kLogin, "desktop", "", kSeed).code, 0);
  int64_t planted = FirstPlotPlanted(ServerPlayer(server, data));
  struct Case {
    const char* what;
    std::string fault;
  } cases[] = {
      {"refused by code", R"({"path": "game/manure", "count": 1, "code": 2008})"},
      {"HTTP status", R"({"path": "game/manure", "count": 4, "http_status": 503})"},
  };
  for (const Case& c : cases) {
    server.control("reset", "{}");
    server.control("fault", c.fault);
    // 1600 is more than the 1500 that already shows as 100%, so the exact value must survive; a
    // score put back as merely full would be noticed.
    StoreScore(data, 1600);
    auto r = client(server, data, std::string(kFertilise) + R"(
expect text Link/bar/text_process equals "100%"
expect active Link/bar/bar_full
)",
                    "desktop", "", kSeed);
    // EXPECT lets the second case run even when the first one fails, and the case's name in the
    // message tells them apart.
    EXPECT_EQ(r.code, 0) << c.what << "\n" << r.output;
    EXPECT_EQ(StoredScore(data), 1600) << c.what;
    EXPECT_EQ(FirstPlotPlanted(ServerPlayer(server, data)), planted) << c.what;
  }
}

TEST_F(LinkPlaythrough, WhenGameManureTimesOutTheBarAndTheStoredScoreComeBack) {
  ASSERT_EQ(client(server, data, kLogin, "desktop", "", kSeed).code, 0);
  // Every attempt (the first and its three retries) waits past the client's 10 s time-out.
  server.control("fault", R"({"path": "game/manure", "count": 4, "delay_ms": 10500})");
  StoreScore(data, 1500);
  auto r = client(server, data, std::string(kFertilise) + R"(
expect text Link/bar/text_process equals "100%"
)",
                  "desktop", "", kSeed);
  EXPECT_EQ(r.code, 0) << r.output;
  // The bar's text alone would not show a lost score on disk, so the store is read as well once
  // the client has ended.
  EXPECT_EQ(StoredScore(data), 1500);
}
