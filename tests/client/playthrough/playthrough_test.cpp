#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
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
