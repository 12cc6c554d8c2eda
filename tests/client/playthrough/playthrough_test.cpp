#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/json/json.h"
#include "engine/random/random.h"

#include "tests/client/playthrough/harness.h"

namespace fs = std::filesystem;
using playthrough::client;
using playthrough::Server;

namespace {

struct Playthrough : playthrough::PlaythroughTest {};

// Moves on by one character after a hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
int count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
  return n;
}

// A fresh player on the desktop: the privacy switch, a guest login, the loading count, the game.
const char* kFirstLogin = R"(
wait_until active LoginPanel/login 15
expect text LoginPanel/loading/Text equals "0%"
tap LoginPanel/login/btn_login
wait_until text Toast/bg/text equals "请先同意隐私协议" 2
expect idle
tap LoginPanel/login/toggle
tap LoginPanel/login/btn_login
wait_until active LoginPanel/loading 5
wait_until text LoginPanel/loading/Text contains "%" 5
wait_until text LoginPanel/loading/Text equals "100%" 10
wait_until panel LoginPanel closed 10
log "GAME STARTED"
wait 3
screenshot farm.png
)";

}  // namespace

// The two runs share the data folder. The first leaves a token there, so the second needs no taps
// and must log in through user/auto_login.
TEST_F(Playthrough, FreshDesktopPlayerLogsInAsGuestAndTheGameStartsThenAutoLoginsNextTime) {
  auto first = client(server, data, kFirstLogin);
  ASSERT_EQ(first.code, 0) << first.output;
  EXPECT_NE(first.output.find("user/guest"), std::string::npos);
  EXPECT_NE(first.output.find("configs"), std::string::npos);
  // The one-second timer dispatches the balance refresh each second once the game runs.
  std::string after = first.output.substr(first.output.find("GAME STARTED"));
  // The script waits three seconds after the marker, which at one event a second gives at least
  // three. Cutting the log at the marker keeps earlier events out of the count.
  EXPECT_GE(count(after, "event Id= 3"), 3) << after;
  EXPECT_TRUE(fs::exists(data / "shots" / "farm.png"));
  // The token never reaches the log.
  EXPECT_EQ(first.output.find("\"authorization\":\"ey"), std::string::npos);

  auto second = client(server, data, "wait_until panel LoginPanel closed 15\n");
  ASSERT_EQ(second.code, 0) << second.output;
  EXPECT_NE(second.output.find("user/auto_login"), std::string::npos) << second.output;
  EXPECT_EQ(second.output.find("user/guest"), std::string::npos);
}

TEST_F(Playthrough, ExpiredTokenOpensTheExpiredPanelWhoseRetryReturnsToLogin) {
  ASSERT_EQ(client(server, data, kFirstLogin).code, 0);
  // The first run has to come before this, because only a stored token leads to user/auto_login.
  // The fault covers one request, the automatic login of the next start.
  server.control("fault", R"({"path": "user/auto_login", "count": 1, "code": 1100})");
  auto r = client(server, data, R"(
wait_until panel LoginExpirePanel open 15
tap LoginExpirePanel/bg/btn_retry
wait_until panel LoginPanel open 5
wait_until active LoginPanel/login 5
expect panel LoginExpirePanel closed
)");
  EXPECT_EQ(r.code, 0) << r.output;
}

TEST_F(Playthrough, ForcedUpgradeStaysOnTheUpdatePanel) {
  // The body is a JSON text carried as a string inside JSON, hence the escaped quotes. The raw
  // literal passes the backslashes on unchanged, and the server's parser removes them.
  server.control("fault", R"({"path": "upgrade/check", "count": 0,
    "body": "{\"code\":0,\"data\":{\"upgrade\":2,\"url\":\"https://example.com/farm.apk\",\"version\":\"9\"}}"})");
  auto r = client(server, data, R"(
wait_until active Canvas/UpdatePanel 10
wait 2
expect missing LoginPanel
tap Canvas/UpdatePanel/Bg/btn_ok
expect active Canvas/UpdatePanel
)");
  EXPECT_EQ(r.code, 0) << r.output;
  // The address comes from the faked answer, so finding it in the log shows that the panel used
  // the server's reply.
  EXPECT_NE(r.output.find("当前更新链接:https://example.com/farm.apk"), std::string::npos) << r.output;
}

TEST_F(Playthrough, AForcedUpgradeNothingCanOpenSaysSoOnThePress) {
  server.control("fault", R"({"path": "upgrade/check", "count": 0,
    "body": "{\"code\":0,\"data\":{\"upgrade\":2,\"url\":\"market://details?id=farm\",\"version\":\"9\"}}"})");
  auto r = client(server, data, R"(
wait_until active Canvas/UpdatePanel 10
wait 1
screenshot update.png
tap Canvas/UpdatePanel/Bg/btn_ok
wait_until text Toast/bg/text equals "没有可以打开网页的浏览器" 2
expect active Canvas/UpdatePanel
)");
  EXPECT_EQ(r.code, 0) << r.output;
}

TEST_F(Playthrough, AndroidPlayerLogsInThroughTheSimulatedWeChat) {
  auto r = client(server, data, playthrough::asNewGuest(R"(
)"),
                  "android");
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("user/weixin"), std::string::npos) << r.output;
}

namespace {

// Logs in on the Android side stand-in and waits for the timed online red envelope.
const std::string kAndroidToOnlineEnvelope = playthrough::asNewGuest(R"(
log "GAME STARTED"
wait_until panel RedBagPanel open 70
# It opened by itself: its buttons wait a moment before taking a tap.
wait 0.5
)");

// The process id in the folder name keeps test processes running side by side from overwriting
// each other's rules. The stream is a temporary and closes before the path is returned, so a
// server can read the complete file at once.
std::filesystem::path rulesFile(const std::string& name, const std::string& json) {
  auto dir = fs::temp_directory_path() / ("farm_playthrough_rules_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto file = dir / name;
  std::ofstream(file) << json;
  return file;
}

}  // namespace

// Group "B" of "video_cd": an abandoned video grants nothing and leaves no lock, the cool-down
// then refuses with the seconds left, and a completed video pays once and reports its revenue.
TEST(AdPlaythrough, RewardedVideoThroughTheStandInWithTheCoolDownOfGroupB) {
  Server server({"--rules", rulesFile("group_b.json", R"({"abtest_tags": {"video_cd": "B"}})").string()});
  ASSERT_TRUE(server.ready());
  fs::path data = fs::temp_directory_path() / ("farm_playthrough_ads_" + std::to_string(::getpid()));
  std::string script = std::string(kAndroidToOnlineEnvelope) + R"(
ads abandon
tap RedBagPanel/Bg/normal/btn_ad
wait_until active AdOverlay 2
wait_until inactive AdOverlay 10
wait_until text Toast/bg/text equals "广告未正常播放完成" 2
expect panel RedBagPanel open
expect panel RedBagRewardPanel closed
tap RedBagPanel/Bg/normal/btn_ad
wait_until panel MessagePanel open 2
expect text MessagePanel/Bg/text_content equals "视频冷却中，请稍后再试"
expect text MessagePanel/Bg/btn_ok/Text contains "确定("
log "COOLDOWN SHOWN"
expect inactive AdOverlay
tap MessagePanel/Bg/btn_ok
wait 7
wait_until inactive AdOverlay 5
log "SECOND VIDEO"
tap RedBagPanel/Bg/normal/btn_ad
wait_until active AdOverlay 2
wait 1
screenshot ad_video.png
wait_until panel RedBagRewardPanel open 15
wait_until idle 10
)";
  auto r = client(server, data, script, "android");
  fs::remove_all(data);
  ASSERT_EQ(r.code, 0) << r.output;
  // The reward request went once, after the completed video only.
  std::string second = r.output.substr(r.output.find("SECOND VIDEO"));
  EXPECT_EQ(count(r.output, "api/time/claim"), 1) << r.output;
  EXPECT_EQ(count(second, "api/time/claim"), 1);
  // The attribution server verified the signature and kept the revenue report of the video.
  std::string worth = server.get("reports?path=api/ad_worth");
  EXPECT_EQ(count(worth, "\"type\":\"1003\""), 1) << worth;
  EXPECT_NE(worth.find("\"revenue\":\"0.0125\""), std::string::npos) << worth;
  EXPECT_EQ(count(server.get("reports?path=api/device"), "\"path\":\"api/device\""), 1);
}

TEST(AdPlaythrough, AtTheDailyLimitTheNotLoadedMessageShowsAndNoVideoPlays) {
  // A limit of 0 is reached before the first video, so the very first tap is refused. The script
  // expects the overlay to be missing, not merely inactive: it was never created.
  Server server({"--rules", rulesFile("limit.json", R"({"daily_ad_limit": 0})").string()});
  ASSERT_TRUE(server.ready());
  fs::path data = fs::temp_directory_path() / ("farm_playthrough_limit_" + std::to_string(::getpid()));
  auto r = client(server, data, std::string(kAndroidToOnlineEnvelope) + R"(
tap RedBagPanel/Bg/normal/btn_ad
wait_until panel MessagePanel open 2
expect text MessagePanel/Bg/text_content equals "视频还未加载完成，请稍后再试"
expect text MessagePanel/Bg/btn_ok/Text equals "确定"
expect missing AdOverlay
expect panel RedBagPanel open
)",
                  "android");
  fs::remove_all(data);
  EXPECT_EQ(r.code, 0) << r.output;
}

// The first start cannot reach the attribution server: the device report goes on the next
// start, and only then.
TEST_F(Playthrough, DeviceReportReachesTheServerOncePerInstallationAfterAFailedFirstStart) {
  // For starts with a stored token. Waiting for idle at the end gives requests still under way the
  // time to finish before the client closes and the reports are counted.
  const char* again = "wait_until panel LoginPanel closed 15\nwait 2\nwait_until idle 10\n";
  // The last argument replaces the attribution address for this run only. The game server is still
  // reached, so the login succeeds and only the reports fail.
  auto first = client(server, data, std::string(kFirstLogin) + "wait_until idle 10\n", "desktop", "http://127.0.0.1:9/");
  ASSERT_EQ(first.code, 0) << first.output;
  EXPECT_EQ(count(server.get("reports?path=api/device"), "\"path\":\"api/device\""), 0);
  // The first of these runs delivers the report that failed before, the second shows that it is
  // not sent again.
  for (int run = 0; run < 2; ++run) {
    auto r = client(server, data, again);
    ASSERT_EQ(r.code, 0) << r.output;
  }
  EXPECT_EQ(count(server.get("reports?path=api/device"), "\"path\":\"api/device\""), 1);
  // Login reports behave differently from the device report: each of the two later starts sends
  // its own, and the one from the failed start is not made up for.
  EXPECT_EQ(count(server.get("reports?path=api/login"), "\"path\":\"api/login\""), 2);
}

// --- the road of one harvest ---

namespace {

// The gold roll of a crop, as the plot makes it: seeded from the planting time and the kind.
bool goldCrop(int64_t timestamp, int kind) {
  // Has to follow the game's own formula exactly, or the script would tap a face that is not
  // shown. The sum is built unsigned so that it wraps instead of overflowing: 1700000000 with kind
  // 2 gives the seed 1700020000. A roll of 0 to 9 means gold.
  eng::Random rng(int32_t(uint32_t(uint64_t(timestamp)) + uint32_t(kind) * 10000u));
  return rng.nextInt(0, 100) < 10;
}

}  // namespace

TEST_F(Playthrough, TheRoadOfOneHarvest) {
  // A new player: the first plot not unlocked offers unlocking; the video completes, it grows.
  auto a = client(server, data, std::string(kFirstLogin) + R"(
expect active Land2/land_lock/btn_unlock
expect inactive Land3/land_lock/btn_unlock
tap Land2/land_lock/btn_unlock
wait_until panel LandEventPanel open 3
expect text LandEventPanel/Bg/text_title equals "开垦"
tap LandEventPanel/Bg/btn_event
wait_until active Land2/btn_water 5
expect inactive Land2/land_lock
expect active Land3/land_lock/btn_unlock
server_clock 25
tap Land3/land_lock/btn_unlock
wait_until panel LandEventPanel open 3
tap LandEventPanel/Bg/btn_event
wait_until active Land3/btn_water 5
wait_until text Land1/reward/text_amount equals "+10" 12
wait_until text Land2/reward/text_amount equals "+15" 12
screenshot ticks.png
tap Land2/btn_water
wait_until panel LandEventPanel open 3
expect active LandEventPanel/Bg/btn_event_noad
tap LandEventPanel/Bg/btn_event_noad
wait_until active Land2/btn_mature 5
wait_until panel SpinRewardPanel open 3
wait 1
tap SpinRewardPanel/Bg/btn_get
wait_until panel SpinRewardPanel closed 5
wait 2
)");
  ASSERT_EQ(a.code, 0) << a.output;
  const std::string key = "\"user_id\":\"";
  size_t at = a.output.find(key);
  ASSERT_NE(at, std::string::npos) << a.output;
  at += key.size();
  std::string user = a.output.substr(at, a.output.find('"', at) - at);

  // Two plots ripe (the first by time, the second watered), the third still growing.
  server.control("clock", R"({"advance_s": 40})");
  auto b = client(server, data, R"(
wait_until panel LoginPanel closed 15
wait_until active Land1/btn_mature 5
expect active Land2/btn_mature
expect inactive Land3/btn_mature
tap btn_claim_all
wait_until panel LandEventPanel open 3
expect text LandEventPanel/Bg/text_title equals "一键收获"
tap LandEventPanel/Bg/btn_event
wait_until panel RedBagRewardPanel open 5
expect text RedBagRewardPanel/Bg/reward_bg/reward/veg/Text equals "x2"
wait 1
screenshot claim_all.png
)");
  ASSERT_EQ(b.code, 0) << b.output;

  // Everything ripe; the second plot is harvested through the video for the server's chips.
  server.control("clock", R"({"advance_s": 200})");
  eng::Json before = eng::parseJson(server.get("player?user=" + user)).value();
  int64_t planted = before["land"]["lands"][1]["timestamp"].get<int64_t>();
  std::string face = goldCrop(planted, 2) ? "gold" : "normal";
  fs::path tree = data / "tree.json";
  auto c = client(server, data, R"(
wait_until panel LoginPanel closed 15
wait_until active Land2/btn_mature 5
tap Land2/btn_mature
wait_until panel RedBagPanel open 3
expect active RedBagPanel/Bg/)" + face + R"(
wait 1
screenshot offer.png
tap RedBagPanel/Bg/)" + face + R"(/btn_ad
wait_until panel RedBagRewardPanel open 5
expect text RedBagRewardPanel/Bg/reward_bg/reward/chips/Text equals "x350"
wait 1
screenshot result.png
tap RedBagRewardPanel/Bg/)" + face + R"(_up/btn_get
wait_until panel RedBagRewardPanel closed 5
wait 0.5
screenshot flight.png
wait 2.5
expect active Land2/btn_water
expect inactive Land2/btn_mature
tap Land2/btn_water
wait_until panel LandEventPanel open 3
tap LandEventPanel/Bg/btn_event_noad
wait_until panel SpinRewardPanel open 5
wait 1
tap SpinRewardPanel/Bg/btn_get
wait_until panel SpinRewardPanel closed 5
wait 4
screenshot topbar.png
dump tree )" + tree.string() + "\n");
  ASSERT_EQ(c.code, 0) << c.output;
  // No crop is growing now, so nothing of the balance is held back: the top bar shows what the
  // server holds.
  eng::Json after = eng::parseJson(server.get("player?user=" + user)).value();
  std::ifstream in(tree);
  std::stringstream text;
  text << in.rdbuf();
  eng::Json shown = eng::parseJson(text.str()).value();
  std::string chips = playthrough::textAt(shown, "TopMenuBar/text_rp");
  std::erase(chips, ',');  // shown with group separators
  EXPECT_EQ(chips, std::to_string(after["balance"]["chips"].get<int>()));
}

TEST_F(Playthrough, DumpsShowThePlayerPrefsAndRequestsWithTheTokenMasked) {
  auto r = client(server, data, playthrough::asNewGuest(R"(
wait_until idle 10
dump player player.json
dump prefs prefs.json
dump requests requests.json
)"));
  ASSERT_EQ(r.code, 0) << r.output;
  auto read = [&](const char* name) {
    std::ifstream in(data / "shots" / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  std::string player = read("player.json"), prefs = read("prefs.json"), requests = read("requests.json");
  size_t id = player.find(R"("user_id": ")");
  ASSERT_NE(id, std::string::npos) << player;
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(player[id + 12]))) << player;
  EXPECT_NE(player.find(R"("authorization": "***()"), std::string::npos) << player;
  EXPECT_NE(player.find(R"("chips_box": {)"), std::string::npos) << player;
  EXPECT_NE(prefs.find(R"("user_auth": "***()"), std::string::npos) << prefs;
  EXPECT_NE(prefs.find(R"("user_account": )"), std::string::npos) << prefs;
  EXPECT_NE(requests.find(R"("path": "configs")"), std::string::npos) << requests;
  EXPECT_NE(requests.find(R"("outcome": "ok")"), std::string::npos) << requests;
  // The token itself is nowhere: not in the dumps, not in the log.
  std::ifstream in(data / "data" / "prefs.json");
  std::stringstream stored;
  stored << in.rdbuf();
  std::string file = stored.str();
  size_t key = file.find(R"("user_auth")");
  ASSERT_NE(key, std::string::npos) << file;
  size_t start = file.find(R"("s":)", key);
  ASSERT_NE(start, std::string::npos) << file;
  start = file.find('"', start + 4) + 1;
  std::string token = file.substr(start, file.find('"', start) - start);
  ASSERT_GT(token.size(), 8u) << file;
  for (const std::string* text : {&player, &prefs, &r.output}) EXPECT_EQ(text->find(token), std::string::npos);
}

// The game server cannot be reached at launch: the upgrade check is sent again and the line
// under the title says so, until an answer comes and the game goes on.
TEST_F(Playthrough, AnUnreachableServerAtLaunchIsAskedAgainAndTheScreenSaysSo) {
  server.control("fault", R"({"path": "upgrade/check", "count": 8, "drop": true})");
  auto r = client(server, data, R"(
wait_until active Canvas/Hint 5
expect text Canvas/Hint equals "正在检查更新…"
wait_until text Canvas/Hint contains "网络不给力，正在重试…" 60
wait_until active LoginPanel/login 90
)");
  ASSERT_EQ(r.code, 0) << r.output;
}
