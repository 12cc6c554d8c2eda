#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/client/playthrough/harness.h"

namespace fs = std::filesystem;
using playthrough::client;
using playthrough::Server;

namespace {

struct Playthrough : ::testing::Test {
  Server server;
  fs::path data = fs::temp_directory_path() / ("farm_playthrough_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { ASSERT_TRUE(server.ready()) << "farm-server did not start"; }
  void TearDown() override { fs::remove_all(data); }
};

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

TEST_F(Playthrough, FreshDesktopPlayerLogsInAsGuestAndTheGameStartsThenAutoLoginsNextTime) {
  auto first = client(server, data, kFirstLogin);
  ASSERT_EQ(first.code, 0) << first.output;
  EXPECT_NE(first.output.find("user/guest"), std::string::npos);
  EXPECT_NE(first.output.find("configs"), std::string::npos);
  // The one-second timer dispatches the balance refresh each second once the game runs.
  std::string after = first.output.substr(first.output.find("GAME STARTED"));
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
  EXPECT_NE(r.output.find("当前更新链接:https://example.com/farm.apk"), std::string::npos) << r.output;
}

TEST_F(Playthrough, AndroidPlayerLogsInThroughTheSimulatedWeChat) {
  auto r = client(server, data, R"(
wait_until active LoginPanel/login 15
tap LoginPanel/login/toggle
tap LoginPanel/login/btn_login
wait_until panel LoginPanel closed 15
)",
                  "android");
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("user/weixin"), std::string::npos) << r.output;
}

namespace {

// Logs in on the Android side stand-in and waits for the timed online red envelope.
const char* kAndroidToOnlineEnvelope = R"(
wait_until active LoginPanel/login 15
tap LoginPanel/login/toggle
tap LoginPanel/login/btn_login
wait_until panel LoginPanel closed 15
log "GAME STARTED"
wait_until panel RedBagPanel open 70
)";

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
  const char* again = "wait_until panel LoginPanel closed 15\nwait 2\nwait_until idle 10\n";
  auto first = client(server, data, std::string(kFirstLogin) + "wait_until idle 10\n", "desktop", "http://127.0.0.1:9/");
  ASSERT_EQ(first.code, 0) << first.output;
  EXPECT_EQ(count(server.get("reports?path=api/device"), "\"path\":\"api/device\""), 0);
  for (int run = 0; run < 2; ++run) {
    auto r = client(server, data, again);
    ASSERT_EQ(r.code, 0) << r.output;
  }
  EXPECT_EQ(count(server.get("reports?path=api/device"), "\"path\":\"api/device\""), 1);
  EXPECT_EQ(count(server.get("reports?path=api/login"), "\"path\":\"api/login\""), 2);
}
