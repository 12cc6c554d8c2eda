/*
 * Exercises TNetwork against local test servers, and the log masking and the update panel without
 * them. A typical transport test posts a fault to the server's control side, sends a request whose
 * handler comes from record(), and pumps the game until the Seen object has counted a call. The
 * stored response is read after that. Where a second or late call must not come, the test pumps a
 * little longer before it looks.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "client/core/debuger.h"
#include "client/net/answer.h"
#include "client/net/log_mask.h"
#include "client/net/tnetwork.h"
#include "client/net/update_panel.h"
#include "engine/base/log.h"
#include "engine/scene/world.h"
#include "engine/ui/button.h"
#include "tests/client/net/net_fixture.h"

using farm::Response;
using farm::TNetwork;

namespace {

struct Transport : ::testing::Test {
  nettest::Game game{farm::testing::ServerScope::PerTest};
  farmtest::Servers& servers = game.servers();
  void fault(const eng::Json& f) { servers.controlPost("fault", f); }
  // Reads the first fault in the server's list, so the number means something only while a test
  // has one fault set. An empty list or a fault without a count gives 0.
  int faultCountLeft() {
    eng::Json left = servers.controlGet("faults")["faults"];
    return left.empty() ? 0 : left.at(0).value("count", 0);
  }
};

// last stays empty until the first call, so tests assert calls > 0 before they dereference it.
struct Seen {
  int calls = 0;
  std::optional<Response> last;
};

// The handler holds a reference to seen, which must therefore outlive the request.
farm::ResponseHandler record(Seen& seen) {
  return [&seen](const Response& r) {
    ++seen.calls;
    seen.last = r;
  };
}

}  // namespace

TEST(TNetworkCheck, JsonLookIgnoresSurroundingWhiteSpace) {
  struct Case {
    const char* body;
    bool ok;
  } cases[] = {
      {"{\"code\":0}", true}, {"{\"code\":0}\n", true}, {" [1]\r\n", true}, {"OK", false},
      {"", false},            {"\n", false},            {"{oops", false},   {"<html>{}</html>", false},
  };
  // An opening brace alone is not enough: "{oops" is refused, and so is a body that is empty or
  // only a line break.
  for (auto& c : cases) EXPECT_EQ(TNetwork::LooksLikeJson(c.body), c.ok) << c.body;
}

TEST(TNetworkCheck, UrlEncodeSendsSpacesAsPercent20AndEscapesPlus) {
  // A plus must go out as %2B because form decoding reads a bare plus as a space.
  EXPECT_EQ(TNetwork::UrlEncode("a b+c"), "a%20b%2Bc");
  // Each of the two characters takes three bytes in UTF-8, which makes six escapes.
  EXPECT_EQ(TNetwork::UrlEncode("农场"), "%E5%86%9C%E5%9C%BA");
  EXPECT_EQ(TNetwork::UrlDecode("a%20b%2Bc"), "a b+c");
}

TEST_F(Transport, AnswerMustLookLikeJsonAndRetriesSpendTheBudget) {
  struct Case {
    const char* body;
    bool ok;
    int attempts;
    std::optional<std::string> body_seen;
  } cases[] = {
      {"{\"code\":0}\n", true, 1, "{\"code\":0}\n"},
      {"OK", false, 3, "OK"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.body);
    // Each row starts from a reset server, since faultCountLeft() reads the first fault listed and
    // one left from the row before would spoil the count.
    servers.controlPost("reset", eng::Json::object());
    // Ten uses are more than any row spends, so the fault cannot run out. The attempts made are 10
    // minus what is left: "OK" is tried once and retried twice, which leaves 7.
    fault({{"path", "cut"}, {"body", c.body}, {"count", 10}});
    Seen seen;
    TNetwork::Post(servers.api() + "cut", {{"a", "1"}}, {}, record(seen), nullptr, 2, 1.0f, 3);
    ASSERT_TRUE(game.pumpUntil([&] { return seen.calls > 0; }));
    // The condition is never true, so this simply pumps for 0.2 s and gives a wrong second call
    // time to show up in calls.
    game.pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.last->Successful, c.ok);
    EXPECT_EQ(seen.last->ResponseBody, c.body_seen);
    EXPECT_EQ(10 - faultCountLeft(), c.attempts);
    // The flag is set on a request that has ended, even on a successful one, so it does not prove
    // that a caller cancelled it.
    EXPECT_TRUE(seen.last->Request->Canceled);
    EXPECT_EQ(TNetwork::Instance()->InFlight(), 0u);
  }
}

TEST_F(Transport, UnreachableHostFailsOnceWithNoBody) {
  Seen seen;
  TNetwork::Post("http://127.0.0.1:9/api/login", {}, {}, record(seen), nullptr, 2, 1.0f, 15);
  ASSERT_TRUE(game.pumpUntil([&] { return seen.calls > 0; }));
  game.pumpUntil([] { return false; }, 0.2);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_FALSE(seen.last->Successful);
  // No answer at all gives no body, unlike the refused "OK" above, whose text still reaches the
  // handler.
  EXPECT_EQ(seen.last->ResponseBody, std::nullopt);
  EXPECT_EQ(seen.last->Request->RetryTimes, 0);
}

TEST_F(Transport, CancelledRequestNeverCallsItsHandler) {
  // The delay keeps both requests waiting for their answers when the cancel comes.
  fault({{"path", "cut"}, {"delay_ms", 400}});
  // The tags are told apart by address, so the equal values do not matter.
  int tag = 0, other = 0;
  Seen cancelled, kept;
  TNetwork::Post(servers.api() + "cut", {}, {}, record(cancelled), &tag, 0, 0, 15);
  TNetwork::Post(servers.api() + "cut", {}, {}, record(kept), &other, 0, 0, 15);
  TNetwork::Instance()->CancelRequest(&tag);
  ASSERT_TRUE(game.pumpUntil([&] { return kept.calls > 0; }));
  // Pumping for longer than the 400 ms delay gives an answer to the cancelled request time to
  // arrive and be noticed.
  game.pumpUntil([] { return false; }, 0.6);
  EXPECT_EQ(cancelled.calls, 0);
  EXPECT_EQ(TNetwork::Instance()->InFlight(), 0u);
}

TEST_F(Transport, GetAppendsEncodedQueryOnlyWhenGiven) {
  struct Case {
    farm::TParams query;
    std::string suffix;
  } cases[] = {{{}, ""}, {{{"a", "x y"}, {"b", "+"}}, "?a=x%20y&b=%2B"}};
  for (auto& c : cases) {
    Seen seen;
    TNetwork::Get(servers.control() + "faults", c.query, {}, record(seen), nullptr, 0, 0, 10);
    ASSERT_TRUE(game.pumpUntil([&] { return seen.calls > 0; }));
    EXPECT_EQ(seen.last->Request->Url, servers.control() + "faults" + c.suffix);
    EXPECT_TRUE(seen.last->Successful);
  }
}

TEST_F(Transport, ProxyAndRequestRouteByMethod) {
  Seen seen;
  // Proxy fixes the address, path and method first; the callable it returns takes the form,
  // headers, handler and tag for one call.
  auto proxy = TNetwork::Proxy(servers.control(), "faults", "get", 0, 1.0f, 15);
  proxy({}, {}, record(seen), nullptr);
  ASSERT_TRUE(game.pumpUntil([&] { return seen.calls > 0; }));
  EXPECT_EQ(seen.last->Request->Method, "get");

  eng::LogCapture log;
  farm::Debuger::SetEnableLog(true);
  // An unknown method is logged and dropped before anything is in flight.
  TNetwork::Request(servers.control(), "faults", "put", {}, {}, record(seen), nullptr, 0, 0, 15);
  EXPECT_TRUE(log.contains("Method not support."));
  EXPECT_EQ(TNetwork::Instance()->InFlight(), 0u);
}

TEST_F(Transport, LogLinesMaskTheAuthorization) {
  farm::Debuger::SetEnableLog(true);
  eng::LogCapture log;
  Seen seen;
  // The two keys differ in case and the two secrets in length, so both spellings are covered. The
  // 15 characters in the expected mask belong to the header's value; the form's value has 13.
  TNetwork::Post(servers.api() + "cut", {{"authorization", "form-secret-1"}},
                 {{"Authorization", "header-secret-2"}}, record(seen), nullptr, 0, 0, 15);
  ASSERT_TRUE(game.pumpUntil([&] { return seen.calls > 0; }));
  EXPECT_TRUE(log.contains("***(15 chars)"));
  EXPECT_FALSE(log.contains("form-secret-1"));
  EXPECT_FALSE(log.contains("header-secret-2"));
}

TEST(LogMask, CredentialsAreMaskedAtAnyDepth) {
  eng::Json answer = eng::Json::parse(
      R"({"code":0,"data":{"authorization":"tok","user_id":"7","list":[{"Authorization":"x2"}]}})");
  eng::Json masked = farm::MaskCredentials(answer);
  EXPECT_EQ(masked["data"]["authorization"], "***(3 chars)");
  EXPECT_EQ(masked["data"]["list"][0]["Authorization"], "***(2 chars)");
  EXPECT_EQ(masked["data"]["user_id"], "7");
  EXPECT_EQ(farm::MaskCredentialsText("<html>"), "<html>");
}

TEST(LogMask, TextTooDeepOrMalformedIsNotLoggedAndNeverRecursesOverItsDepth) {
  // The nesting is deep enough to exhaust the stack of a parser or masker that recursed once per
  // bracket.
  const std::string deep = R"({"authorization":"tok","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  std::string masked = farm::MaskCredentialsText(deep);
  EXPECT_NE(masked.find("not logged"), std::string::npos);
  EXPECT_EQ(masked.find("tok"), std::string::npos);
  // Text cut off before its closing brace cannot be parsed, yet the token in it must still stay
  // out of the result.
  EXPECT_EQ(farm::MaskCredentialsText(R"({"authorization":"tok")").find("tok"), std::string::npos);
  // At the limit an answer still reads.
  const std::string limit = std::string(farm::kMaxAnswerDepth, '[') + std::string(farm::kMaxAnswerDepth, ']');
  EXPECT_EQ(farm::MaskCredentialsText(limit), limit);
}

TEST_F(Transport, RunAsyncContinuesOnTheMainThread) {
  std::thread::id worker, completedOn;
  bool done = false;
  TNetwork::RunAsync([&] { worker = std::this_thread::get_id(); },
                     [&] {
                       completedOn = std::this_thread::get_id();
                       done = true;
                     });
  // The lambdas hold references to locals, so the test has to wait here for the completion before
  // it returns.
  ASSERT_TRUE(game.pumpUntil([&] { return done; }));
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_EQ(completedOn, std::this_thread::get_id());
}

TEST_F(Transport, CallsAfterShutdownAreDroppedAndLogged) {
  TNetwork* net = TNetwork::Instance();
  ASSERT_NE(net, nullptr);
  EXPECT_TRUE(game.app().world().survives(net->node()));
  // Destroying the node makes Instance() return null, and the static Post must cope with that by
  // itself.
  game.app().world().destroy(net->node());
  eng::LogCapture log;
  Seen seen;
  TNetwork::Post(servers.api() + "cut", {}, {}, record(seen), nullptr, 0, 0, 15);
  EXPECT_EQ(TNetwork::Instance(), nullptr);
  EXPECT_TRUE(log.contains("TNetwork is gone"));
}

// The update address comes from a server answer: only absolute web addresses are opened.
TEST(UpdatePanelOpen, OnlyHttpAddressesAreOpenedAsOneArgument) {
  nettest::Game game{farm::testing::kNoServerUrl};
  eng::World& w = game.app().world();
  w.beginBatch();
  eng::Node* root = w.createRoot("UpdatePanel");
  auto* ok = root->createChild("Bg")->createChild("btn_ok")->addComponent<eng::Button>();
  auto* panel = root->addComponent<farm::UpdatePanel>();
  w.endBatch();
  // The row with quotes and semicolons must be recorded unchanged as one string. A single space is
  // enough to refuse an otherwise good https address.
  struct Case {
    std::string url;
    bool opened;
  } cases[] = {
      {"https://example.com/farm.apk", true},
      {"http://example.com/farm.apk", true},
      {"https://x.example/\";id;\"", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:a@example.com", false},
      {"https://example.com/a b", false},
      {"", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.url);
    // The recorder keeps addresses from earlier rows, so each row compares with the count before
    // its own tap.
    size_t before = game.app().urls().recorded().size();
    eng::LogCapture log;
    panel->SetUrl(c.url);
    ok->invoke();
    // The address is logged whether or not it is opened.
    EXPECT_TRUE(log.contains("当前更新链接:" + c.url));
    ASSERT_EQ(game.app().urls().recorded().size(), before + (c.opened ? 1 : 0));
    if (c.opened) {
      EXPECT_EQ(game.app().urls().recorded().back(), c.url);
    }
  }
}
