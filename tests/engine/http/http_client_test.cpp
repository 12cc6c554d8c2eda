/*
 * Runs the HTTP client against a real server on the loopback address, covering answers, errors,
 * limits, cancelling and callback order. A request goes out with send(), its answer is collected
 * in the background, and the callback runs only inside poll() on the test's thread. The tests lean
 * on that split: until they poll, an answer can arrive and wait without anything running. The
 * server records what it received and can hold chosen answers back, so a test decides when each
 * one leaves.
 */
#include "engine/http/http_client.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace eng {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// A loopback server on a free port. Gated routes hold their answer until the test opens
// the gate, which makes arrival order and "still in flight" deterministic.
class TestServer {
 public:
  // A copy of one request as it arrived, kept so the test can inspect it after the handler is
  // done.
  struct Seen {
    std::string method, body;
    httplib::Headers headers;  // names compare case-insensitively
    std::string header(const std::string& name) const {
      auto it = headers.find(name);
      return it == headers.end() ? "" : it->second;
    }
  };

  TestServer() {
    server_.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("hello farm", "text/plain");
    });
    server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content(R"({"error":"no such plot"})", "application/json");
    });
    server_.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server_.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/ok");
    });
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      // Holds the answer for three seconds, longer than the one-second limit of the timeout test,
      // but lets go at once when the server closes.
      changed_.wait_for(lock, 3s, [this] { return closing_; });
      res.set_content("late", "text/plain");
    });
    server_.Get(R"(/gate/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      int gate = std::stoi(req.matches[1]);
      std::unique_lock lock(mutex_);
      // The ten-second limit keeps a gate that nobody opens from holding a server thread for ever.
      changed_.wait_for(lock, 10s, [&] { return closing_ || open_.count(gate) != 0; });
      res.set_content("gate " + std::to_string(gate), "text/plain");
    });
    // /size/N answers N bytes with their length announced; /stream/N sends them in chunks of
    // 64 KiB with no length, so only counting what arrives can stop it.
    server_.Get(R"(/size/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "text/plain");
    });
    server_.Get(R"(/stream/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      // The count is shared because the provider below is called once per chunk and must remember
      // what is left between calls.
      auto left = std::make_shared<size_t>(std::stoul(req.matches[1]));
      res.set_chunked_content_provider("text/plain", [left](size_t, httplib::DataSink& sink) {
        if (*left == 0) {
          sink.done();
          return true;
        }
        // At most 65536 bytes go out per call. For /stream/1048577 that is 16 full chunks and then
        // a single byte.
        size_t n = std::min<size_t>(*left, 64 << 10);
        *left -= n;
        return sink.write(std::string(n, 'y').data(), n);
      });
    });
    auto record = [this](const httplib::Request& req, httplib::Response& res) {
      // Handlers run on the server's threads while the test reads from its own, so the map is
      // touched only under the lock.
      std::lock_guard lock(mutex_);
      seen_[req.path] = Seen{req.method, req.body, req.headers};
      res.set_content("recorded", "text/plain");
    };
    server_.Get("/record", record);
    server_.Post("/record", record);

    server_.set_tcp_nodelay(true);  // no delayed-ACK stalls on reused connections
    // The port is bound before the thread starts, so url() already gives a working address when
    // the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop() before the server runs is lost and the join then waits for ever: a test that
    // never calls the server ends that quickly on a busy machine.
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }

  ~TestServer() {
    {
      // The flag is set under the lock and then announced, so handlers still waiting at a gate
      // wake up. Otherwise stopping could take as long as their time limits.
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  void open(int gate) {
    {
      std::lock_guard lock(mutex_);
      // A gate stays open once opened, so it makes no difference whether the request or the open()
      // comes first.
      open_.insert(gate);
    }
    changed_.notify_all();
  }

  // Returns a copy made under the lock, so the caller can read it while the server goes on
  // recording. Empty if nothing has reached that path; otherwise it holds the latest request.
  std::optional<Seen> seen(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto it = seen_.find(path);
    if (it == seen_.end()) return std::nullopt;
    return it->second;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  // Guards closing_, open_ and seen_, which the test thread and the server's handlers share.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool closing_ = false;
  std::set<int> open_;
  std::map<std::string, Seen> seen_;
};

// Polls like a frame loop until `done` holds; false after a generous safety limit.
template <typename Pred>
bool pumpUntil(HttpClient& client, Pred done) {
  // A steady clock, so a change of the system time can't cut the wait short or stretch it.
  auto limit = std::chrono::steady_clock::now() + 15s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    // Callbacks run inside this call, on the test's own thread, which is why tests can change
    // local variables in them without locks.
    client.poll();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

HttpRequest get(std::string url) {
  HttpRequest r;
  r.url = std::move(url);
  return r;
}

// Sends and polls until the one answer arrives.
HttpResponse fetch(HttpClient& client, HttpRequest request) {
  std::optional<HttpResponse> got;
  client.send(std::move(request), [&](HttpResponse r) { got = std::move(r); });
  EXPECT_TRUE(pumpUntil(client, [&] { return got.has_value(); })) << "no answer";
  // Without an answer the caller gets an empty response, so its own checks fail instead of the
  // program crashing.
  return got.value_or(HttpResponse{});
}

class HttpClientTest : public ::testing::Test {
 protected:
  // Declared before the client, so it is destroyed after it and outlives any request still in
  // flight.
  TestServer server;
  HttpClient client;
};

TEST_F(HttpClientTest, OkAnswerCarriesStatusAndBody) {
  HttpResponse r = fetch(client, get(server.url("/ok")));
  EXPECT_FALSE(r.networkError);
  EXPECT_FALSE(r.httpError);
  EXPECT_EQ(r.status, 200);
  EXPECT_TRUE(r.hasBody);
  EXPECT_EQ(r.body, "hello farm");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(client.inFlight(), 0u);
}

TEST_F(HttpClientTest, ErrorStatusIsAnHttpErrorThatKeepsTheBody) {
  HttpResponse r = fetch(client, get(server.url("/missing")));
  EXPECT_FALSE(r.networkError);
  EXPECT_TRUE(r.httpError);
  EXPECT_EQ(r.status, 404);
  EXPECT_TRUE(r.hasBody);
  EXPECT_EQ(r.body, R"({"error":"no such plot"})");
  // The error text is set along with the body, so callers can show the status and still read the
  // server's own message.
  EXPECT_THAT(r.error, HasSubstr("404"));
}

TEST_F(HttpClientTest, StatusesBelow400AreNotErrorsAndRedirectsAreNotFollowed) {
  struct Case {
    const char* path;
    int64_t status;
  };
  // Following the redirect would give 200 and "hello farm"; the test wants the bare 302. An empty
  // body still counts as a body.
  for (Case c : {Case{"/empty", 204}, Case{"/redirect", 302}}) {
    SCOPED_TRACE(c.path);
    HttpResponse r = fetch(client, get(server.url(c.path)));
    EXPECT_FALSE(r.networkError);
    EXPECT_FALSE(r.httpError);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.hasBody);
    EXPECT_EQ(r.body, "");
  }
}

TEST_F(HttpClientTest, RefusedConnectionIsANetworkErrorWithCodeZero) {
  // A bound socket that never listens: connecting to its port is refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  // The bind asked for port 0, so the system picked one, and this reads back which.
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);

  // The socket stays open during the request, so no other program can take the port and answer.
  HttpResponse r =
      fetch(client, get("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/ok"));
  ::close(fd);
  EXPECT_TRUE(r.networkError);
  EXPECT_FALSE(r.httpError);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.hasBody);
  EXPECT_FALSE(r.error.empty());
}

TEST_F(HttpClientTest, MalformedUrlFailsInAPollNotInSend) {
  bool called = false;
  HttpResponse got;
  client.send(get("not a url at all"), [&](HttpResponse r) {
    called = true;
    got = std::move(r);
  });
  // Even a failure known at once must wait for a poll, so code after send() can count on its
  // callback not having run yet.
  EXPECT_FALSE(called);
  ASSERT_TRUE(pumpUntil(client, [&] { return called; }));
  EXPECT_TRUE(got.networkError);
  EXPECT_EQ(got.status, 0);
}

TEST_F(HttpClientTest, TimeOutEndsASlowAnswerAsANetworkError) {
  HttpRequest request = get(server.url("/slow"));
  request.timeoutSeconds = 1;
  HttpResponse r = fetch(client, request);
  EXPECT_TRUE(r.networkError);
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(r.hasBody);
  EXPECT_THAT(r.error, HasSubstr("timed out"));
}

TEST_F(HttpClientTest, FormBodyReachesTheServerExactlyAsEncoded) {
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = server.url("/record");
  request.setFormBody({{"name", "big farm"}, {"sum", "1+1=2"}, {"city", "北京"}, {"empty", ""}});
  HttpResponse r = fetch(client, request);
  ASSERT_EQ(r.status, 200);

  auto seen = server.seen("/record");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->method, "POST");
  // A space becomes %20 rather than a plus, and a real plus becomes %2B, so "1+1=2" arrives as
  // 1%2B1%3D2. An empty value keeps its name and equals sign.
  EXPECT_EQ(seen->body, "name=big%20farm&sum=1%2B1%3D2&city=%E5%8C%97%E4%BA%AC&empty=");
  EXPECT_EQ(seen->header("Content-Type"),
            "application/x-www-form-urlencoded");
}

TEST_F(HttpClientTest, JsonBodyAndHeadersReachTheServer) {
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = server.url("/record");
  request.headers = {{"authorization", "token-123"}, {"X-Farm-Build", "7"}};
  request.setJsonBody(R"({"plot":3,"seed":"玉米"})");
  ASSERT_EQ(fetch(client, request).status, 200);

  auto seen = server.seen("/record");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->body, R"({"plot":3,"seed":"玉米"})");
  EXPECT_EQ(seen->header("Content-Type"), "application/json");
  EXPECT_EQ(seen->header("authorization"), "token-123");
  EXPECT_EQ(seen->header("X-Farm-Build"), "7");
  // Without an Expect header the body follows directly and doesn't wait for the server's go-ahead.
  EXPECT_FALSE(seen->headers.count("Expect"));
}

TEST_F(HttpClientTest, GetSendsHeadersAndNoBody) {
  HttpRequest request = get(server.url("/record"));
  request.headers = {{"authorization", "abc"}};
  // The body is set on purpose, to show that a GET leaves it out.
  request.body = "ignored for GET";
  ASSERT_EQ(fetch(client, request).status, 200);
  auto seen = server.seen("/record");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->method, "GET");
  EXPECT_EQ(seen->body, "");
  EXPECT_EQ(seen->header("authorization"), "abc");
}

TEST_F(HttpClientTest, AHeaderThatWouldSplitOrSwellTheRequestIsNotSent) {
  struct Case {
    const char* what;
    std::string name, value;
  };
  // The NUL case gives its length explicitly; built from the literal alone, the string would end
  // at "tok" and be a valid value.
  std::vector<Case> cases = {
      {"CR LF in the value", "authorization", "tok\r\nX-Injected: 1"},
      {"bare LF", "authorization", "tok\nX-Injected: 1"},
      {"NUL", "authorization", std::string("tok\0x", 5)},
      {"a megabyte", "authorization", std::string(1 << 20, 'a')},
      {"colon in the name", "X-A: b", "1"},
      {"empty name", "", "1"},
  };
  for (const Case& c : cases) {
    HttpRequest request = get(server.url("/record"));
    request.headers = {{c.name, c.value}};
    HttpResponse r = fetch(client, request);
    EXPECT_TRUE(r.networkError) << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_THAT(r.error, HasSubstr("cannot be sent")) << c.what;
    EXPECT_EQ(r.error.find("tok"), std::string::npos) << c.what;  // the value is never shown
    // The server is shared by all the cases, so a single request getting through would be seen
    // here.
    EXPECT_FALSE(server.seen("/record")) << c.what;
  }
  // The longest permitted value passes, which pins the limit as inclusive.
  EXPECT_TRUE(eng::isSendableHeader("authorization", std::string(eng::kMaxHeaderValue, 'a')));
  EXPECT_TRUE(eng::isSendableHeader("X-Farm-Build", "7 \t 北京"));
}

TEST_F(HttpClientTest, ABodyOverItsCapFailsAsANetworkErrorAndIsNotKept) {
  struct Case {
    const char* path;
    size_t cap;
    bool fits;
  };
  const size_t kAnswers = HttpRequest::kMaxAnswerBytes;
  // The pairs sit right at the cap: exactly 1000 or 1048576 bytes fit, one more fails. The stream
  // cases announce no length, so the client has to count while receiving. The last two show that
  // the default cap is under 5000000 bytes.
  for (Case c : {Case{"/size/1000", 1000, true}, Case{"/size/1001", 1000, false},
                 Case{"/stream/1048576", 1 << 20, true}, Case{"/stream/1048577", 1 << 20, false},
                 Case{"/size/5000000", kAnswers, false}, Case{"/stream/50000000", kAnswers, false}}) {
    SCOPED_TRACE(c.path);
    HttpRequest request = get(server.url(c.path));
    request.maxBodyBytes = c.cap;
    HttpResponse r = fetch(client, request);
    EXPECT_EQ(r.networkError, !c.fits);
    EXPECT_EQ(r.hasBody, c.fits);
    if (c.fits) {
      // Comparing with the cap is enough, since the cases that fit are exactly as long as it.
      EXPECT_EQ(r.body.size(), c.cap);
    } else {
      EXPECT_TRUE(r.body.empty());
      EXPECT_THAT(r.error, HasSubstr("over " + std::to_string(c.cap) + " bytes"));
    }
  }
  // The client goes on as before.
  EXPECT_EQ(fetch(client, get(server.url("/ok"))).body, "hello farm");
}

TEST_F(HttpClientTest, TheSendObserverSeesEachRequestBeforeItGoesOut) {
  std::vector<std::string> seen;
  client.setSendObserver([&](const HttpRequest& r) {
    seen.push_back(r.url + " " + r.body);
    EXPECT_FALSE(server.seen("/record")) << "observed after it reached the server";
  });
  HttpRequest request;
  request.method = HttpMethod::Post;
  request.url = server.url("/record");
  request.setJsonBody(R"({"signature":"abc"})");
  fetch(client, request);
  // Exactly one entry, holding the final body, so the observer ran once and saw what was sent.
  EXPECT_EQ(seen, (std::vector<std::string>{server.url("/record") + R"( {"signature":"abc"})"}));
}

TEST_F(HttpClientTest, AnswersArriveInTheOrderTheServerGivesThem) {
  std::vector<int> order;
  for (int gate : {1, 2, 3}) {
    client.send(get(server.url("/gate/" + std::to_string(gate))),
                [&order, gate](HttpResponse r) {
                  EXPECT_EQ(r.body, "gate " + std::to_string(gate));
                  order.push_back(gate);
                });
  }
  // Requests count as in flight as soon as send() returns, with no poll needed.
  EXPECT_EQ(client.inFlight(), 3u);
  // Answer in the order 2, 3, 1, well apart, without polling in between.
  for (int gate : {2, 3, 1}) {
    // The gap gives each answer time to arrive before the next gate opens. The callbacks must then
    // follow the order of arrival, not the order of sending.
    std::this_thread::sleep_for(150ms);
    server.open(gate);
  }
  ASSERT_TRUE(pumpUntil(client, [&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(client.inFlight(), 0u);
}

TEST_F(HttpClientTest, TheArrivalSignalWakesAWaiterBeforeAnyPoll) {
  // A frame loop asleep until its next tick: the signal ends the wait, the answer is there.
  std::mutex m;
  std::condition_variable woke;
  int signals = 0;
  // This thread is blocked in the wait below and isn't polling, so the signal has to come from
  // another thread. The counter is therefore guarded by the mutex.
  client.setArrivalSignal([&] {
    std::lock_guard lock(m);
    ++signals;
    woke.notify_all();
  });
  std::optional<HttpResponse> got;
  client.send(get(server.url("/gate/1")), [&](HttpResponse r) { got = std::move(r); });
  EXPECT_FALSE(client.answersWaiting());
  server.open(1);
  {
    std::unique_lock lock(m);
    // Waits on the counter rather than the bare notification, so a signal that came before the
    // wait isn't missed.
    ASSERT_TRUE(woke.wait_for(lock, 10s, [&] { return signals > 0; }));
  }
  // The signal only announces the answer. The callback still waits for poll(), which then also
  // clears the waiting state.
  EXPECT_TRUE(client.answersWaiting());
  EXPECT_FALSE(got);
  client.poll();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->body, "gate 1");
  EXPECT_FALSE(client.answersWaiting());
  // Once taken away, answers arrive silently.
  client.setArrivalSignal({});
  EXPECT_EQ(fetch(client, get(server.url("/ok"))).body, "hello farm");
  std::lock_guard lock(m);
  // Still one: the second answer came in after the signal was removed.
  EXPECT_EQ(signals, 1);
}

TEST_F(HttpClientTest, CancelledRequestNeverCallsBack) {
  struct Case {
    const char* name;
    bool answerBeforeCancel;  // the answer already waits for poll() when cancel() comes
  };
  for (Case c : {Case{"cancel while the server holds the answer", false},
                 Case{"cancel after the answer arrived", true}}) {
    SCOPED_TRACE(c.name);
    bool cancelledRan = false;
    RequestId id = client.send(get(server.url(c.answerBeforeCancel ? "/ok" : "/gate/9")),
                               [&](HttpResponse) { cancelledRan = true; });
    // Time for the answer to arrive while nothing polls, so cancel() has to discard one that is
    // already waiting.
    if (c.answerBeforeCancel) std::this_thread::sleep_for(300ms);
    client.cancel(id);
    // Cancelling takes effect at once and needs no poll to lower the count.
    EXPECT_EQ(client.inFlight(), 0u);
    // A later request completing shows the client kept going past the cancelled one.
    fetch(client, get(server.url("/ok")));
    EXPECT_FALSE(cancelledRan);
  }
}

TEST_F(HttpClientTest, CancelAllDropsEveryCallbackAndLaterRequestsStillWork) {
  int ran = 0;
  client.send(get(server.url("/ok")), [&](HttpResponse) { ++ran; });
  // Gate 5 is never opened, so one request is surely unanswered when everything is cancelled,
  // while the other may already be.
  client.send(get(server.url("/gate/5")), [&](HttpResponse) { ++ran; });
  client.cancelAll();
  EXPECT_EQ(client.inFlight(), 0u);
  EXPECT_EQ(fetch(client, get(server.url("/ok"))).status, 200);
  EXPECT_EQ(ran, 0);
}

TEST_F(HttpClientTest, CallbackMayCancelALaterAnswerOfTheSamePoll) {
  // Declared before the first send, because that callback captures it by reference. The id is
  // filled in by the second send, in time because no callback runs before a poll.
  RequestId second = 0;
  bool secondRan = false, firstRan = false;
  client.send(get(server.url("/gate/1")), [&](HttpResponse) {
    firstRan = true;
    client.cancel(second);
  });
  second = client.send(get(server.url("/gate/2")), [&](HttpResponse) { secondRan = true; });
  server.open(1);
  std::this_thread::sleep_for(150ms);
  server.open(2);
  std::this_thread::sleep_for(300ms);  // both answers are most likely waiting now
  // Waits for the count to reach zero instead of for a callback, since the second one must never
  // run.
  ASSERT_TRUE(pumpUntil(client, [&] { return client.inFlight() == 0; }));
  EXPECT_TRUE(firstRan);
  EXPECT_FALSE(secondRan);
}

TEST_F(HttpClientTest, DeadOwnerNeverGetsItsCallback) {
  Lifetime owner;
  bool ran = false;
  client.send(get(server.url("/ok")), [&](HttpResponse) { ran = true; }, owner.watch());
  // The owner ends before any poll, so even an answer that has already arrived must be dropped.
  // The request still finishes and leaves the in-flight count.
  owner.end();
  ASSERT_TRUE(pumpUntil(client, [&] { return client.inFlight() == 0; }));
  EXPECT_FALSE(ran);
}

TEST_F(HttpClientTest, CallbackMaySendTheNextRequest) {
  std::vector<std::string> bodies;
  client.send(get(server.url("/ok")), [&](HttpResponse r) {
    bodies.push_back(r.body);
    // Sends from within poll(), while the client is handing out answers, so its list of requests
    // must cope with growing at that moment.
    client.send(get(server.url("/missing")), [&](HttpResponse r2) { bodies.push_back(r2.body); });
  });
  ASSERT_TRUE(pumpUntil(client, [&] { return bodies.size() == 2; }));
  EXPECT_EQ(bodies[1], R"({"error":"no such plot"})");
}

TEST(HttpClient, DestroyingWithRequestsInFlightRunsNoCallbackAndDoesNotWait) {
  // Outside the inner block, so the client is destroyed while the server is still up and holding
  // gate 1.
  TestServer server;
  bool ran = false;
  {
    HttpClient client;
    client.send(get(server.url("/gate/1")), [&](HttpResponse) { ran = true; });
    client.send(get(server.url("/ok")), [&](HttpResponse) { ran = true; });
    // Long enough for the /ok answer to arrive unpolled, so the client is destroyed with one
    // request waiting for the server and one for a poll.
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_FALSE(ran);
}

// The pairs keep the order given and aren't sorted by name, and names are escaped just like
// values.
TEST(HttpForm, EncodesPairsInOrder) {
  EXPECT_EQ(formEncode({}), "");
  EXPECT_EQ(formEncode({{"a", "1"}}), "a=1");
  EXPECT_EQ(formEncode({{"b", "2"}, {"a", "1"}}), "b=2&a=1");
  EXPECT_EQ(formEncode({{"k y", "v&w"}}), "k%20y=v%26w");
}

}  // namespace
}  // namespace eng
