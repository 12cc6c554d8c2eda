#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "client/account/common_service.h"
#include "client/account/game_const.h"
#include "client/ads/admin_service.h"
#include "client/net/tnetwork.h"
#include "client/account/login_panel.h"
#include "client/account/player.h"
#include "client/core/debuger.h"
#include "client/core/event_center.h"
#include "client/core/utils/utils.h"
#include "client/net/api.h"
#include "client/ui/ui_center.h"
#include "engine/base/log.h"
#include "engine/scene/world.h"
#include "tests/client/net/net_fixture.h"

using farm::API;
using farm::APIRequest;
using farm::JsonValue;

namespace {

// Given to the request as its signing key and appended by hand to the expected text, so both sides
// of a comparison use the same key.
constexpr const char* kKey = "abcdefghijklmnopqrstuvwxyz012345";

// A request with fixed common parameters, so that its signature can be checked by hand.
std::shared_ptr<APIRequest> fixedRequest(const std::string& path, const std::string& method) {
  auto r = std::make_shared<APIRequest>(path, method, nullptr, kKey);
  // The parameters are added out of alphabetical order on purpose: the signature and the query
  // must sort them, while the JSON body must keep this order.
  r->AddParam("udid", "u1").AddParam("bundle_id", "com.example.farm.one").AddParam("version", "5");
  // The note holds an ampersand and an equals sign, so escaping it anywhere in the signed text or
  // the query would change the expected result.
  r->AddParam("timestamp", "1700000000").AddParam("index", 3).AddParam("note", "a&b=c");
  return r;
}

// Gives the value of the first header with exactly this name. An absent header yields nullopt,
// which the signature test must tell apart from a header that is present but empty.
std::optional<std::string> header(const eng::HttpRequest& r, const std::string& name) {
  for (auto& [n, v] : r.headers)
    if (n == name) return v;
  return std::nullopt;
}

struct Offline : ::testing::Test {
  nettest::Game game{farm::testing::kNoServerUrl};
};

// What the failure and success handlers of one request saw.
struct Outcome {
  int successes = 0;
  std::vector<int64_t> failures;
  std::string failureText;
  JsonValue data;
  // True from the first handler call on. The counts go on rising after that, so a request that
  // reports twice is still noticed by tests that compare the exact totals.
  bool done() const { return successes + failures.size() > 0; }
};

// Both handlers keep a reference to the outcome, so it must live until the request can no longer
// call them.
void watch(APIRequest& r, Outcome& o) {
  r.AddSuccessedHandler([&o](const JsonValue& d) {
    ++o.successes;
    o.data = d;
  });
  r.AddFailedHandler([&o](int64_t code, const std::string& text) {
    o.failures.push_back(code);
    o.failureText = text;
  });
}

// The client against the stand-in game server over loopback.
struct Live : ::testing::Test {
  static constexpr const char* kPath = "upgrade/check";
  nettest::Game game{farm::testing::ServerScope::PerTest};
  // Bound to the servers that the game owns, so the game must stay declared above it: members are
  // initialised in order of declaration.
  farmtest::Servers& servers = game.servers();
  API* api = nullptr;
  void SetUp() override {
    api = API::Get();
    ASSERT_NE(api, nullptr);
    api->Setup();
  }
  void fault(const eng::Json& f) { servers.controlPost("fault", f); }
  // Sends the upgrade check (the one call that needs no login) and waits for its outcome.
  Outcome call() {
    Outcome o;
    auto r = api->CreateRequest(kPath, "get");
    r->SetUseAuth(false);
    watch(*r, o);
    r->Send(10);
    // Waits for the request to leave flight as well as for an outcome, since the handlers refer to
    // the local outcome. A timeout is recorded as a failure here and the outcome comes back with
    // nothing counted, so the caller's checks fail too.
    EXPECT_TRUE(game.pumpUntil([&] { return o.done() && !r->InFlight(); }));
    return o;
  }
  // A guest logged in through the game's own request; the token it stored.
  std::string guestToken() {
    // The login stores its token under the preference that the signature test sets by hand. If
    // nothing was stored the result is empty, which callers check before going on.
    game.guestLogin(farm::testing::TestGame::LoginBy::Game);
    return game.app().prefs().getString("user_auth", "");
  }
  int64_t deviceNow() const { return farm::Utils::GetTimeStamp(true); }
};

}  // namespace

// Expected digests computed with sha1sum over token + the sorted pairs + key:
// "bundle_id=com.example.farm.one&index=3&note=a&b=c&timestamp=1700000000&udid=u1&version=5".
TEST_F(Offline, SignatureCoversTokenSortedUnescapedPairsAndKey) {
  // The last two rows expect the same digest: switching authorization off and having no stored
  // token both leave the token out of the signed text and send no authorization header.
  struct Case {
    const char* stored;
    bool useAuth;
    const char* signature;
    std::optional<std::string> authorization;
  } cases[] = {
      {"tok-abc", true, "7858ad91b24f638ced6c1199e9b4f86f774faa24", "tok-abc"},
      {"tok-abc", false, "e1d5c9cc92350c33e63633bed34f154d9f5facaf", std::nullopt},
      {"", true, "e1d5c9cc92350c33e63633bed34f154d9f5facaf", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + (c.useAuth ? " auth" : " no auth"));
    game.app().prefs().setString("user_auth", c.stored);
    auto r = fixedRequest("sign/claim", "post");
    r->SetUseAuth(c.useAuth);
    eng::HttpRequest http = r->BuildRequest(10);
    // Read after BuildRequest, which works out the signature and stores it among the form fields.
    EXPECT_EQ(r->forms["signature"], c.signature);
    EXPECT_EQ(header(http, "authorization"), c.authorization);
  }
}

TEST_F(Offline, GetCarriesSortedPairsInTheQueryAndPostAJsonBody) {
  // The method is in capitals here and in small letters elsewhere; both spellings must give a GET.
  auto get = fixedRequest("upgrade/check", "GET");
  get->SetUseAuth(false);
  eng::HttpRequest g = get->BuildRequest(10);
  EXPECT_EQ(g.method, eng::HttpMethod::Get);
  // The signature comes after the sorted pairs rather than among them, where it would fall between
  // note and timestamp. The note stands unescaped, just as it was signed.
  EXPECT_EQ(g.url,
            "http://127.0.0.1:9/api/upgrade/check?bundle_id=com.example.farm.one&index=3&note=a&b=c&"
            "timestamp=1700000000&udid=u1&version=5&signature=e1d5c9cc92350c33e63633bed34f154d9f5facaf");
  EXPECT_TRUE(g.body.empty());
  EXPECT_TRUE(g.contentType.empty());

  auto post = fixedRequest("sign/claim", "post");
  post->SetUseAuth(false);
  post->AddParam("index", 4);  // replaced in place
  eng::HttpRequest p = post->BuildRequest(10);
  EXPECT_EQ(p.method, eng::HttpMethod::Post);
  EXPECT_EQ(p.url, "http://127.0.0.1:9/api/sign/claim");
  EXPECT_EQ(p.contentType, "application/json");
  // The body keeps the order in which parameters were added and writes the number as the string
  // "4", while the signature covers the sorted pairs. The digest is computed here because index
  // differs from the value behind the fixed digests.
  EXPECT_EQ(p.body,
            R"({"udid":"u1","bundle_id":"com.example.farm.one","version":"5","timestamp":"1700000000",)"
            R"("index":"4","note":"a&b=c","signature":")" +
                APIRequest::Sha1Signature("bundle_id=com.example.farm.one&index=4&note=a&b=c&timestamp=1700000000&"
                                          "udid=u1&version=5" +
                                          std::string(kKey)) +
                R"("})");
  // A retry signs again: same body, the signature keeping its place.
  EXPECT_EQ(post->BuildRequest(10).body, p.body);
}

TEST_F(Offline, AbsoluteUrlsStayAndRelativeOnesFollowTheHostsServer) {
  EXPECT_EQ(APIRequest("user/guest", "post", nullptr, kKey).url, "http://127.0.0.1:9/api/user/guest");
  EXPECT_EQ(APIRequest("https://elsewhere/x", "post", nullptr, kKey).url, "https://elsewhere/x");
  // With no server address from the host, the address must come from the settings instead.
  game.context().serverUrl.clear();
  EXPECT_EQ(APIRequest::ServerUrl(), game.context().settings().serverUrl());
}

TEST_F(Offline, GetMakesOneKeptInstanceOnGlobalSingleton) {
  API* api = API::Get();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(API::Get(), api);
  eng::Node* holder = api->node();
  EXPECT_EQ(holder->name(), "GlobalSingleton");
  EXPECT_TRUE(game.app().world().survives(holder));
  game.app().world().destroy(holder);
  EXPECT_EQ(API::Get(), nullptr);  // shutdown has begun: nothing is made again
}

TEST_F(Offline, GetUsesAHolderNodeTheSceneAlreadyHas) {
  // The component placed on the existing node must be the one returned, not a second one made
  // beside it.
  eng::Node* holder = game.app().world().createRoot("GlobalSingleton");
  API* placed = holder->addComponent<API>();
  EXPECT_EQ(API::Get(), placed);
}

TEST_F(Live, SignedGetAndPostAreAcceptedByTheServer) {
  Outcome upgrade;
  auto r = api->CreateRequest("upgrade/check", "get");
  r->SetUseAuth(false);
  watch(*r, upgrade);
  r->Send(10);
  ASSERT_TRUE(game.pumpUntil([&] { return upgrade.done(); }));
  EXPECT_EQ(upgrade.successes, 1) << upgrade.failureText;

  // The second request uses authorization, so a guest has to log in first. The form field called
  // token below is an ordinary parameter, separate from this login token.
  std::string token = guestToken();
  ASSERT_FALSE(token.empty());
  Outcome cut;
  auto post = api->CreateRequest("cut", "post");
  post->AddParam("type", "ali").AddParam("token", "risk-token");
  watch(*post, cut);
  post->Send(10);
  ASSERT_TRUE(game.pumpUntil([&] { return cut.done(); }));
  EXPECT_EQ(cut.successes, 1) << cut.failureText;
  EXPECT_EQ(api->PendingRequests(), 0u);
}

TEST_F(Live, EnvelopeDecidesSuccessAndTheFailureCode) {
  // Answers carry the device's own time, so these cases do not shift the server clock noticeably.
  const std::string t = std::to_string(deviceNow());
  // An answer succeeds when it is a JSON object with code 0 and data. A non-zero code is passed on
  // as the failure code, and missing data fails with the envelope's own 0. A missing code, an
  // array, a page of HTML or status 502 gives 1000. The 502 fault lasts for four answers, as many
  // as the attempts a dropped request gets, so a retry cannot reach a good answer.
  struct Case {
    const char* name;
    eng::Json fault;
    std::optional<int64_t> failure;  // none: success
  } cases[] = {
      {"success", {{"body", R"({"code":0,"time":)" + t + R"(,"data":{}})"}}, std::nullopt},
      {"trailing newline", {{"body", R"({"code":0,"time":)" + t + R"(,"data":{}})" + "\n"}}, std::nullopt},
      {"no data", {{"body", R"({"code":0,"time":)" + t + "}"}}, 0},
      {"no code", {{"body", R"({"time":)" + t + R"(,"data":{}})"}}, 1000},
      {"maintenance", {{"code", 1}}, 1},
      {"endpoint code", {{"code", 2001}}, 2001},
      {"array", {{"body", "[1,2]"}}, 1000},
      {"html page", {{"body", "<html><body>502 Bad Gateway</body></html>"}}, 1000},
      {"json under 502", {{"http_status", 502}, {"count", 4}}, 1000},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    eng::Json f = c.fault;
    f["path"] = kPath;
    fault(f);
    Outcome o = call();
    if (c.failure) {
      EXPECT_EQ(o.successes, 0);
      // Comparing the whole list checks the code and also that the failure was reported once.
      EXPECT_EQ(o.failures, std::vector<int64_t>{*c.failure});
    } else {
      EXPECT_EQ(o.successes, 1);
      EXPECT_TRUE(o.failures.empty());
    }
    EXPECT_EQ(api->PendingRequests(), 0u);
    // Clears what is left of this fault, so that it cannot answer the next case.
    servers.controlPost("reset", eng::Json::object());
  }
}

TEST_F(Live, ServerClockMovesOnlyForward) {
  // The steps share one API, so each starts from the clock the previous one left. After 3600 the
  // offsets -7200 and 0 would move it back and are ignored, and 7200 then moves it on.
  struct Step {
    std::optional<int64_t> offset;  // none: an answer without "time"
    int64_t expected;               // server minus device, in seconds
  } steps[] = {{std::nullopt, 0}, {3600, 3600}, {-7200, 3600}, {0, 3600}, {7200, 7200}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.offset ? std::to_string(*s.offset) : "no time");
    // Tests whether an offset is given, not its value: 0 is a real step that sends the device's
    // time.
    if (s.offset)
      fault({{"path", kPath}, {"time_offset_s", *s.offset}});
    else
      fault({{"path", kPath}, {"body", R"({"code":0,"data":{}})"}});
    ASSERT_EQ(call().successes, 1);
    // The tolerance of two seconds allows for whole-second rounding and the time the call takes.
    EXPECT_NEAR(double(api->GetServerTime() - deviceNow()), double(s.expected), 2.0);
    EXPECT_NEAR(double(api->GetServerTimeMs() / 1000 - deviceNow()), double(s.expected), 2.0);
  }
}

TEST_F(Live, HtmlAnswerFailsWithoutTouchingTheClock) {
  fault({{"path", kPath}, {"body", "<html>maintenance</html>"}});
  Outcome o = call();
  EXPECT_EQ(o.failures, std::vector<int64_t>{1000});
  // The failure text is the answer's body as it came, since there is no envelope to take a message
  // from.
  EXPECT_EQ(o.failureText, "<html>maintenance</html>");
  EXPECT_FALSE(api->TimeSynced());
  EXPECT_NEAR(double(api->GetServerTime() - deviceNow()), 0, 1.0);
}

TEST_F(Live, DroppedConnectionIsAttemptedFourTimesAndFailsOnce) {
  fault({{"path", kPath}, {"drop", true}, {"count", 10}});
  Outcome o;
  auto r = api->CreateRequest(kPath, "get");
  r->SetUseAuth(false);
  watch(*r, o);
  r->Send(10);
  ASSERT_TRUE(game.pumpUntil([&] { return o.done(); }));
  // The condition never holds, so this pumps for the whole 0.3 seconds and its false result is
  // expected. A second failure report would arrive in this time and show in the list below.
  game.pumpUntil([] { return false; }, 0.3);  // nothing more may arrive
  EXPECT_EQ(o.failures, std::vector<int64_t>{1000});
  EXPECT_EQ(o.successes, 0);
  EXPECT_EQ(r->Attempts(), 4);
  // The fault was set for 10 requests and four attempts used it up by one each, which leaves 6.
  // This confirms on the server's side what Attempts reports.
  EXPECT_EQ(servers.controlGet("faults")["faults"].at(0).value("count", 0), 6);
  EXPECT_EQ(api->PendingRequests(), 0u);
}

TEST_F(Live, RetryKeepsTheAttemptItStarted) {
  // Two dropped attempts, then a real answer: the third attempt must be the one that answers.
  fault({{"path", kPath}, {"drop", true}, {"count", 2}});
  // Two drops are within the four attempts allowed, so neither may reach the failure handler.
  Outcome o = call();
  EXPECT_EQ(o.successes, 1);
  EXPECT_TRUE(o.failures.empty());
}

TEST_F(Live, DeeplyNestedAnswerFailsWithoutExhaustingTheStack) {
  // Far deeper than any answer of the game: read once, refused at the limit, logged or not.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  for (bool logging : {false, true}) {
    SCOPED_TRACE(logging ? "logging on" : "logging off");
    farm::Debuger::SetEnableLog(logging);
    // The envelope around the nested data is well formed with code 0 and the brackets balance, so
    // the depth alone must cause the failure.
    fault({{"path", kPath}, {"body", R"({"code":0,"time":1,"data":)" + deep + "}"}});
    Outcome o = call();
    EXPECT_EQ(o.successes, 0);
    EXPECT_EQ(o.failures, std::vector<int64_t>{1000});
    EXPECT_EQ(api->PendingRequests(), 0u);
  }
}

// Adds a canvas with a login panel that the UI centre can find. The panel has to start hidden, or
// finding it open later would prove nothing.
struct Expired : Live {
  eng::Node* panel = nullptr;
  void SetUp() override {
    Live::SetUp();
    eng::World& w = game.app().world();
    w.beginBatch();
    eng::Node* canvas = w.createRoot("Canvas");
    auto* ui = canvas->addComponent<farm::UICenter>();
    eng::Node* list = canvas->createChild("UI");
    panel = list->createChild("LoginExpirePanel");
    panel->addComponent<farm::LoginExpirePanel>();
    // The list is handed over before the batch ends, so the UI centre has it once the tree is
    // complete.
    ui->UIList = {eng::Ref<eng::Node>(list)};
    w.endBatch();
    ASSERT_FALSE(panel->activeSelf());
    farm::Debuger::SetEnableLog(true);
  }
};

// An expired login can be reported by code 1100 in the envelope or by HTTP status 201. Both must
// reach the failure handler as a single 1100.
TEST_F(Expired, ExpiredLoginOpensThePanelAndFailsOnceWith1100) {
  struct Case {
    const char* name;
    eng::Json fault;
  } cases[] = {
      {"envelope code", {{"code", 1100}}},
      {"json under 201", {{"http_status", 201}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    eng::Json f = c.fault;
    f["path"] = kPath;
    fault(f);
    // A fresh capture for each case, so that the line logged in the first cannot satisfy the check
    // in the second.
    eng::LogCapture log;
    Outcome o = call();
    EXPECT_EQ(o.failures, std::vector<int64_t>{1100});
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_TRUE(log.contains(">>>>>登录失效，提示用户重登"));
    // Hides the panel and gives it up to two seconds to close, so the next case sees it opened
    // anew.
    farm::UICenter::HideAll();
    game.pumpUntil([&] { return !panel->activeSelf(); }, 2);
  }
}

TEST_F(Live, NotificationsAreAppliedBeforeTheSuccessHandlers) {
  farm::PigBean pig = farm::Player::Get().PiggyInfo();
  // The chips_box notification below has no chance field, so this value must survive: the update
  // is merged into the stored record, not put in its place.
  pig.chance = 1;
  farm::Player::Get().SetPiggyInfo(pig);
  fault({{"path", kPath},
         {"body", R"({"code":0,"time":)" + std::to_string(deviceNow()) +
                      R"(,"data":{},"notification":[{"name":"daily_ad_count","value":7},)"
                      R"({"name":"chips_box","value":{"chips":500,"add":10,"cache":20}},)"
                      R"({"name":"unknown","value":1}]})"}});
  // The values are read inside the success handler, because reading them after the wait would not
  // show that the notifications came first. Starting at -1 also lets adCount serve as the sign
  // that the handler has run.
  int adCount = -1, pigChips = -1, pigChance = -1;
  auto r = api->CreateRequest(kPath, "get");
  r->SetUseAuth(false);
  r->AddSuccessedHandler([&](const JsonValue&) {
    adCount = farm::Player::Get().DailyAdCount();
    pigChips = farm::Player::Get().PiggyInfo().chips;
    pigChance = farm::Player::Get().PiggyInfo().chance;
  });
  r->Send(10);
  ASSERT_TRUE(game.pumpUntil([&] { return adCount >= 0; }));
  EXPECT_EQ(adCount, 7);
  // The chips field is taken as the new total: 500, not 510 with add counted in. The notification
  // with an unknown name does not stop the others or the request.
  EXPECT_EQ(pigChips, 500);
  EXPECT_EQ(pigChance, 1);
}

TEST_F(Live, LogsNeitherTheTokenNorTheSigningKey) {
  farm::Debuger::SetEnableLog(true);
  // Capturing starts before the login, so the exchange that delivers the token is covered too.
  eng::LogCapture log;
  std::string token = guestToken();
  ASSERT_FALSE(token.empty());
  call();
  // The first two checks show that requests were logged and something was masked. Without them an
  // empty log would pass the checks that follow.
  EXPECT_TRUE(log.contains("user/guest"));
  EXPECT_TRUE(log.contains("***("));
  EXPECT_FALSE(log.contains(token));
  EXPECT_FALSE(log.contains(game.context().settings().sign_key));
}

TEST_F(Live, TheAttributionAppKeyIsMaskedInEveryLogLine) {
  farm::Debuger::SetEnableLog(true);
  eng::LogCapture log;
  const std::string key = farm::GameConst::AdminKey();
  ASSERT_FALSE(key.empty());
  bool answered = false;
  farm::AdminService::GetInitConfig([&](const farm::Response&) { answered = true; });
  // A GET carries its fields in the address, which the transport logs too.
  farm::TNetwork::Get(farm::GameConst::AdminUrl() + "api/get_setting", {{"app_key", key}, {"user_id", "1"}}, {},
                      nullptr, nullptr, 0, 0, 8);
  // The flag covers the first request. The GET has no callback here to report its end, so the
  // count in flight is watched as well, and its log lines are in before the checks.
  ASSERT_TRUE(game.pumpUntil([&] { return answered && farm::TNetwork::Instance()->InFlight() == 0; }));
  EXPECT_TRUE(log.contains("app_key"));
  EXPECT_FALSE(log.contains(key));
}

// --- common service calls ---

struct Upgrade : Live {
  // Counts the two events an upgrade answer can lead to, since UpgradeCheck is called without a
  // handler and its result is seen through the event centre.
  int complete = 0, force = 0;
  void SetUp() override {
    Live::SetUp();
    auto& bus = farm::EventCenter::Get(farm::GameElement::Default);
    bus.Add(farm::EventID::CheckUpdateComplete, farm::ActionDo::EventCallback<>(this, "complete", [this] { ++complete; }));
    bus.Add(farm::EventID::CheckUpdateForce, farm::ActionDo::EventCallback<>(this, "force", [this] { ++force; }));
  }
};

TEST_F(Upgrade, UpgradeAnswerDispatchesCompleteOrForce) {
  // Values 0, 1 and 3 let the game continue, and 2 forces an update, with an empty address when
  // none is sent. An unlisted value such as 9, or no upgrade field, dispatches neither event.
  struct Case {
    const char* data;
    int complete, force;
    const char* url;
  } cases[] = {
      {R"({"upgrade":0})", 1, 0, ""},
      {R"({"upgrade":1})", 1, 0, ""},
      {R"({"upgrade":3})", 1, 0, ""},
      {R"({"upgrade":2,"url":"https://example.com/farm.apk"})", 0, 1, "https://example.com/farm.apk"},
      {R"({"upgrade":2})", 0, 1, ""},
      {R"({"upgrade":9})", 0, 0, ""},
      {R"({"version":"5"})", 0, 0, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.data);
    complete = force = 0;
    // The address is kept between calls. Without clearing it, the row that forces an update
    // without an address would still see the one from the row before.
    farm::UpgradeExt::UpdateUrl() = "";
    fault({{"path", "upgrade/check"},
           {"body", R"({"code":0,"time":)" + std::to_string(deviceNow()) + R"(,"data":)" + c.data + "}"}});
    farm::CommonService::UpgradeCheck();
    // Waits for the game to settle rather than for a counter, because the last two rows raise no
    // event to wait for.
    ASSERT_TRUE(game.settle());
    EXPECT_EQ(complete, c.complete);
    EXPECT_EQ(force, c.force);
    EXPECT_EQ(farm::UpgradeExt::UpdateUrl(), c.url);
  }
}

TEST_F(Upgrade, UpgradeCheckAgainstTheRealServerContinues) {
  farm::CommonService::UpgradeCheck();
  // Either event ends the wait, so a forced update fails at the check below instead of running
  // into the timeout.
  ASSERT_TRUE(game.pumpUntil([&] { return complete + force > 0; }));
  EXPECT_EQ(complete, 1);
}

// Logs a guest in before each test, as claiming the sign-in reward needs a login.
struct SignIn : Live {
  void SetUp() override {
    Live::SetUp();
    ASSERT_FALSE(guestToken().empty());
  }
};

// A 1202 answer makes the claim go out again, up to six sends. With 3 busy answers the fourth send
// succeeds and runs the action once; with 100 the sixth is the last and the action never runs.
TEST_F(SignIn, ResendsOn1202AreCapped) {
  struct Case {
    int busyAnswers;
    int sends;
    int actions;
  } cases[] = {{3, 4, 1}, {100, 6, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.busyAnswers);
    servers.controlPost("reset", eng::Json::object());
    fault({{"path", "sign/claim"}, {"code", 1202}, {"count", c.busyAnswers}});
    int actions = 0;
    farm::CommonService::SignComplete([&](int) { ++actions; });
    ASSERT_TRUE(game.settle());
    eng::Json left = servers.controlGet("faults")["faults"];
    // The sends answered with 1202 are the fault's count minus what is left of it, and an empty
    // list means it was used up. For 100 with 94 left that is 6; for 3 with none left it is 3, and
    // the successful send, counted by the action, makes 4.
    int busyAnswered = c.busyAnswers - (left.empty() ? 0 : left.at(0).value("count", 0));
    EXPECT_EQ(busyAnswered + actions, c.sends);
    EXPECT_EQ(actions, c.actions);
  }
}
