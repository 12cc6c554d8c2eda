/*
 * Drives LoginService against a local server and checks what a success, a refusal or a lost
 * connection leaves in the stored token, in Player and in the configuration. A test typically
 * posts a fault that changes the server's answer, starts a login or a configuration fetch, pumps
 * the game until the callback runs and then reads the stored values. Faults and the stored token
 * outlast a single login, so a test with several cases puts both back before the next one. Delays
 * are measured on the game's clock, with some slack above the exact sum.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

#include "client/account/gconfig.h"
#include "client/account/login_service.h"
#include "client/account/player.h"
#include "client/core/debuger.h"
#include "client/core/records/json_interface.h"
#include "client/core/local_data.h"
#include "engine/base/log.h"
#include "tests/client/account/fixture.h"

using farm::LocalData;
using farm::LoginService;
using farm::PrefKey::UserAuth;
using eng::Json;

namespace {

class LoginFlowTest : public accounttest::LoginTest {
 protected:
  // Has to be posted before the call it should hit. `count` is the number of requests it answers,
  // and 0 keeps it in force until the next reset.
  void fault(Json f) { servers().controlPost("fault", f); }

  // Runs a login and waits for its result.
  std::optional<bool> login(const std::function<void(LoginService::LoginAction)>& start, double wall = 20) {
    // Stays empty when no answer comes within `wall`, so a timeout equals neither true nor false
    // and fails the caller's check either way.
    std::optional<bool> result;
    start([&](bool ok) { result = ok; });
    game->pumpUntil([&] { return result.has_value(); }, wall);
    return result;
  }
  std::string guestToken() {
    // With no token stored, as after SetUp, this goes straight to the guest login.
    auto r = login([](auto done) { LoginService::EditorLogin(done, true); });
    EXPECT_EQ(r, true);
    return LocalData::GetString(UserAuth, "");
  }

};

TEST_F(LoginFlowTest, AGuestLoginStoresTheTokenAndThePlayerAndTheConfigurationFollows) {
  std::string token = guestToken();
  EXPECT_FALSE(token.empty());
  farm::Player& p = farm::Player::Get();
  EXPECT_FALSE(p.UserID().empty());
  EXPECT_FALSE(p.Land().lands.empty());
  EXPECT_FALSE(p.Date().empty());

  bool configured = false;
  LoginService::Config([&] { configured = true; });
  ASSERT_TRUE(game->pumpUntil([&] { return configured; }));
  EXPECT_TRUE(farm::GConfig::HasLand(0));
  EXPECT_NE(farm::GConfig::GetWheelConfig(1), nullptr);
  // The account record is cached for the next start.
  EXPECT_NE(LocalData::GetString(farm::PrefKey::UserAccount, "").find(p.UserID()), std::string::npos);
}

TEST_F(LoginFlowTest, AStoredTokenLogsInAutomaticallyAsTheSamePlayer) {
  std::string token = guestToken();
  std::string user = farm::Player::Get().UserID();
  // Spoils the id held in memory, so the match below must come from the automatic login's answer
  // and not from the guest login before it.
  farm::Player::Get().GetAccount().SetUserId("someone else");
  auto r = login([](auto done) { LoginService::NormalLogin(done); });
  EXPECT_EQ(r, true);
  EXPECT_EQ(farm::Player::Get().UserID(), user);
  EXPECT_FALSE(LocalData::GetString(UserAuth, "").empty());
}

TEST_F(LoginFlowTest, AutoLoginDropsTheTokenOnlyWhenTheServerRefusesIt) {
  struct Case {
    const char* what;
    Json fault;
    bool tokenKept;
  };
  // Code 1 counts as an outage, like a dropped connection or a 502 page, and says nothing about
  // the token; 1100 and 1004 are refusals of the token itself.
  const Case cases[] = {
      {"connection dropped", {{"path", "user/auto_login"}, {"count", 0}, {"drop", true}}, true},
      {"HTML error page", {{"path", "user/auto_login"}, {"count", 0}, {"http_status", 502}, {"body", "<html>x</html>"}}, true},
      {"maintenance", {{"path", "user/auto_login"}, {"count", 0}, {"code", 1}}, true},
      {"expired token", {{"path", "user/auto_login"}, {"count", 0}, {"code", 1100}}, false},
      {"other refusal", {{"path", "user/auto_login"}, {"count", 0}, {"code", 1004}}, false},
  };
  std::string token = guestToken();
  for (auto& c : cases) {
    // Clears the previous case's fault. Without the `state` key that SetUp sends, the server keeps
    // its accounts.
    servers().controlPost("reset", Json::object());
    LocalData::SetString(UserAuth, token);
    fault(c.fault);
    auto normal = login([](auto done) { LoginService::NormalLogin(done); });
    EXPECT_EQ(normal, false) << c.what;
    EXPECT_EQ(LocalData::GetString(UserAuth, "") == token, c.tokenKept) << "NormalLogin: " << c.what;

    // Off Android the same holds, and a kept token never falls back to a new guest account.
    LocalData::SetString(UserAuth, token);
    // The fault names user/auto_login alone, so a guest request would succeed: false here shows
    // that none replaced the kept token.
    auto editor = login([](auto done) { LoginService::EditorLogin(done, true); }, 30);
    if (c.tokenKept) {
      EXPECT_EQ(editor, false) << c.what;
      EXPECT_EQ(LocalData::GetString(UserAuth, ""), token) << "EditorLogin: " << c.what;
    } else {
      EXPECT_EQ(editor, true) << "falls back to a guest login: " << c.what;
      EXPECT_FALSE(LocalData::GetString(UserAuth, "").empty()) << c.what;
    }
  }
}

TEST_F(LoginFlowTest, ATokenThatCannotBeSentIsNeitherKeptNorStored) {
  // Stored before: a megabyte, or a line break that would add a header to every request.
  for (std::string bad : {std::string(1 << 20, 'a'), guestToken() + "\r\nX-Injected: 1"}) {
    // Written straight to the preferences, past the checks LoginService makes on a token it
    // receives.
    LocalData::SetString(UserAuth, bad);
    auto editor = login([](auto done) { LoginService::EditorLogin(done, true); }, 30);
    EXPECT_EQ(editor, true) << "a new guest login follows";
    std::string now = LocalData::GetString(UserAuth, "");
    EXPECT_FALSE(now.empty());
    EXPECT_NE(now, bad);
    // The guest login above replaced the bad token, so it is planted again for NormalLogin, which
    // has no guest fallback and must leave the store empty.
    LocalData::SetString(UserAuth, bad);
    EXPECT_EQ(login([](auto done) { LoginService::NormalLogin(done); }), false);
    EXPECT_TRUE(LocalData::GetString(UserAuth, "").empty());
  }
  // Answered by a login: never stored.
  LoginService::LoginSuccess({{"authorization", "tok\r\nX-Injected: 1"}, {"user_id", "1"}});
  // The last NormalLogin left the store empty, so a token found here could only be the one just
  // passed to LoginSuccess.
  EXPECT_TRUE(LocalData::GetString(UserAuth, "").empty());
}

TEST_F(LoginFlowTest, GuestLoginIsRetriedAfter2And4And8SecondsThenGivesUp) {
  // Attempts fall at 0, 2, 6 and 14 s, and the fourth failure ends the login, hence the window of
  // 14 to 16 s below.
  fault({{"path", "user/guest"}, {"count", 0}, {"code", 1500}});
  double start = game->now();
  auto r = login([](auto done) { LoginService::EditorLogin(done, true); }, 30);
  EXPECT_EQ(r, false);
  // Counts failed attempts: 4 when the login gives up, 3 further down where the fourth attempt
  // succeeds.
  EXPECT_EQ(LoginService::retryTimes(), 4);
  EXPECT_GE(game->now() - start, 14.0);
  EXPECT_LT(game->now() - start, 16.0);

  // Three failures and then an answer: the fourth attempt logs in.
  servers().controlPost("reset", Json::object());
  fault({{"path", "user/guest"}, {"count", 3}, {"code", 1500}});
  r = login([](auto done) { LoginService::EditorLogin(done, true); }, 30);
  EXPECT_EQ(r, true);
  EXPECT_EQ(LoginService::retryTimes(), 3);
}

TEST_F(LoginFlowTest, TheConfigurationIsFetchedAgainEvery2SecondsUntilItArrives) {
  guestToken();
  // Requests at 0 and 2 s are refused and the one at 4 s is answered.
  fault({{"path", "configs"}, {"count", 2}, {"code", 1500}});
  double start = game->now();
  bool configured = false;
  LoginService::Config([&] { configured = true; });
  ASSERT_TRUE(game->pumpUntil([&] { return configured; }));
  EXPECT_GE(game->now() - start, 4.0);
  EXPECT_LT(game->now() - start, 6.0);
}

TEST_F(LoginFlowTest, LoginsRetriedWhileTheConfigurationFailsShareOneChainOfRequests) {
  guestToken();
  // Refused for ten seconds: one chain asks at once and every 2 s after, six times in all.
  fault({{"path", "configs"}, {"count", 1000}, {"code", 1500}});
  std::vector<int> ran;
  // The calls come a frame apart, while the first chain is still waiting to retry.
  for (int login = 0; login < 3; ++login) {
    LoginService::Config([&ran, login] { ran.push_back(login); });
    game->run(1.0 / 60);
  }
  double start = game->now();
  while (game->now() - start < 10.5) game->pumpUntil([] { return false; }, 0.05);
  // The server reports how many refusals are left: 994 of 1000 means 6 requests. Three separate
  // chains would have made about 18.
  eng::Json left = servers().controlGet("faults")["faults"];
  int asked = 1000 - (left.empty() ? 0 : left.at(0).value("count", 0));
  EXPECT_GE(asked, 5);
  EXPECT_LE(asked, 7);
  servers().controlPost("reset", Json::object());
  ASSERT_TRUE(game->pumpUntil([&] { return !ran.empty(); }));
  // Longer than the 2 s between retries, so a second chain still alive would add its own entry to
  // `ran`.
  game->run(3);
  EXPECT_EQ(ran, std::vector<int>{2}) << "the latest login's continuation, once";
}

TEST_F(LoginFlowTest, TheTokenNeverReachesTheLogAndRestsInAnOwnerOnlyFile) {
  farm::Debuger::SetEnableLog(true);
  eng::LogCapture log;
  std::string token = guestToken();
  ASSERT_FALSE(token.empty());
  // Proves that the login data was logged at all; otherwise the missing token in the next check
  // would mean nothing.
  EXPECT_TRUE(log.contains("登录数据:"));
  EXPECT_FALSE(log.contains(token));

  struct stat st{};
  ASSERT_EQ(::stat(game->app().prefs().path().c_str(), &st), 0);
  // 0077 covers the group and other bits: mode 0600 gives 0, while 0644 would give 044 and fail.
  EXPECT_EQ(st.st_mode & 0077, 0u) << "preferences readable by others";
}

}  // namespace
