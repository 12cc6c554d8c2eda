// The HTTP side of the servers under hostile or careless peers, over raw sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <thread>

#include "server/host/web_files.h"
#include "tests/server/support/support.h"

using farmtest::Servers;
using Clock = std::chrono::steady_clock;

namespace {

// Uses the steady clock, so a change of the system time can't distort the measured seconds.
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// One TCP connection speaking just enough HTTP/1.1 to read answers one after another.
class Raw {
 public:
  // Connects over loopback and blocks until that succeeds or fails. A failure is only recorded, so
  // callers that depend on the connection check `connected()`.
  explicit Raw(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Raw() { ::close(fd_); }
  bool connected() const { return connected_; }
  // The kernel may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
  // closed connection into an error return; without it SIGPIPE would end the whole test process,
  // and several tests write until the server hangs up.
  bool send(const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
      ssize_t n = ::send(fd_, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }
  struct Answer {
    int status = 0;  // 0: no answer
    std::string headers, body;
  };
  // Reads one answer: a body only where the status has one, sized by Content-Length.
  Answer read(int timeout_ms = 5000) {
    // Bytes past the end of this answer stay in `in_` for the next call. The time-out applies to
    // each wait for data, not to the whole answer. If the headers never complete, the status stays
    // 0 and the partial bytes are kept, so a later call can carry on.
    Answer a;
    size_t end;
    while ((end = in_.find("\r\n\r\n")) == std::string::npos)
      if (!more(timeout_ms)) return a;
    a.headers = in_.substr(0, end + 4);
    in_.erase(0, end + 4);
    // The status starts at offset 9, just after the nine characters of "HTTP/1.1 ".
    a.status = std::atoi(a.headers.c_str() + 9);
    size_t len = 0;
    // Lower-casing keeps the length, so a position found in the copy fits the original. 15 is the
    // length of "content-length:", and stoul skips the space after it.
    if (size_t at = lower(a.headers).find("content-length:"); at != std::string::npos)
      len = std::stoul(a.headers.substr(at + 15));
    // HTTP gives these statuses no body even if a length is announced; waiting for one would time
    // out or swallow the start of the next answer.
    if (a.status == 204 || a.status == 304) len = 0;
    while (in_.size() < len)
      if (!more(timeout_ms)) return a;
    a.body = in_.substr(0, len);
    in_.erase(0, len);
    return a;
  }
  // True when the server closed the connection (within the time-out).
  bool closedByServer(int timeout_ms = 5000) {
    // Reads on until nothing more comes. `closed_` then tells a real close from a mere time-out,
    // which leaves it false.
    while (more(timeout_ms)) {
    }
    return closed_;
  }

 private:
  // The cast matters because tolower is undefined for negative values other than EOF, which a
  // plain char above 127 can be.
  static std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower((unsigned char)c));
    return s;
  }
  // Waits for data and appends one chunk of it to `in_`. A time-out returns false with the
  // connection still usable; an end of stream or a receive error also sets `closed_`.
  bool more(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) != 1) return false;
    char buf[65536];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    in_.append(buf, size_t(n));
    return true;
  }
  int fd_ = -1;
  bool connected_ = false, closed_ = false;
  std::string in_;
};

const std::string kGet = "GET /control/faults HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// One connection per worker (32), each answered once and kept open; stops at the first that is
// not, so a short list is the failure.
std::vector<std::unique_ptr<Raw>> everyWorkerKept(int port) {
  std::vector<std::unique_ptr<Raw>> kept;
  for (int i = 0; i < 32; ++i) {
    auto r = std::make_unique<Raw>(port);
    r->send(kGet);
    Raw::Answer a = r->read();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.headers.find("Connection: close"), std::string::npos);
    if (a.status != 200 || a.headers.find("Connection: close") != std::string::npos) break;
    kept.push_back(std::move(r));
  }
  return kept;
}

// Builds the JSON of a valid guest login. The client object only supplies the common parameters
// and the key, so its URL can be empty. The signature covers the same fields as the body, with an
// empty token because nobody is logged in yet.
std::string guestBody() {
  farmtest::GameClient c("", farmtest::devSettings(), "raw-udid");
  farmtest::Params all = c.common();
  all.push_back({"timezone", "Asia/Shanghai"});
  all.push_back({"language", "zh"});
  all.push_back({"device_info", "{}"});
  eng::Json body = eng::Json::object();
  for (const auto& [n, v] : all) body[n] = v;
  body["signature"] = farmtest::gameSignature("", all, c.settings.sign_key);
  return eng::dumpJson(body);
}

std::string post(const std::string& path, const std::string& body, const std::string& extra = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// Gives -1 for a body that isn't a JSON object or has no code, so it can't be mistaken for
// success, 0.
int envelopeCode(const Raw::Answer& a) {
  auto j = eng::parseJson(a.body);
  return j && j->is_object() ? j->value("code", -1) : -1;
}

}  // namespace

TEST(HttpLimits, BodiesOverTheLimitAreRefusedWhateverTheEncoding) {
  Servers servers;
  const std::string chunk = std::string(65536, ' ');
  std::string hex_chunk = "10000\r\n" + chunk + "\r\n";
  struct Case {
    const char* what;
    int port;
    std::string head;
    bool chunked_body;  // then up to 8 MB of chunks follow
    int status;
  };
  int game = servers.host->port(), admin = servers.host->adminPort();
  std::vector<Case> cases = {
      {"chunked game request", game,
       "POST /api/user/guest HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
       true, 413},
      {"chunked control request", game,
       "POST /control/fault HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
       true, 413},
      {"chunked report", admin,
       "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Transfer-Encoding: chunked\r\n\r\n",
       true, 413},
      {"chunked GET", game, "GET /api/upgrade/check HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n", true,
       400},
      {"announced length", game,
       "POST /api/user/guest HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 200000000\r\n\r\n",
       false, 413},
  };
  for (const Case& c : cases) {
    Raw r(c.port);
    ASSERT_TRUE(r.connected());
    ASSERT_TRUE(r.send(c.head));
    Raw::Answer a;
    // The server answers once the limit is passed and stops reading; it never takes it all.
    size_t sent = 0;
    while (c.chunked_body && sent < (8u << 20) && r.send(hex_chunk)) {
      sent += chunk.size();
      if ((a = r.read(1)).status != 0) break;
    }
    if (a.status == 0) a = r.read();
    EXPECT_EQ(a.status, c.status) << c.what << " after " << sent << " bytes: " << a.headers;
    EXPECT_LE(sent, (2u << 20)) << c.what;
    EXPECT_TRUE(r.closedByServer()) << c.what;
  }
  // A chunked body within the limit is read like any other.
  Raw r(game);
  std::string body = guestBody();
  char size[16];
  std::snprintf(size, sizeof size, "%zx", body.size());
  r.send("POST /api/user/guest HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
         std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n");
  Raw::Answer a = r.read();
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(envelopeCode(a), 0) << a.body;
}

TEST(HttpLimits, SlowAndBusyConnectionsCannotStarveTheGamePort) {
  Servers servers;
  int port = servers.host->port();
  std::atomic<bool> stop{false};
  // Sixty connections that send a header byte now and then, more than there are workers.
  std::vector<std::unique_ptr<Raw>> slow;
  for (int i = 0; i < 60; ++i) {
    slow.push_back(std::make_unique<Raw>(port));
    slow.back()->send("P");
  }
  std::thread trickle([&] {
    for (int round = 0; !stop && round < 150; ++round) {
      for (auto& s : slow) s->send("O");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  auto t = Clock::now();
  farmtest::GameClient c(servers.api(), farmtest::devSettings());
  EXPECT_EQ(c.guestLogin().code(), 0);
  EXPECT_LT(since(t), 5.0);
  stop = true;
  trickle.join();
  slow.clear();

  // Forty clients that keep their connections busy with one request after another.
  std::vector<std::thread> busy;
  std::atomic<int> answered{0};
  stop = false;
  for (int i = 0; i < 40; ++i)
    busy.emplace_back([&] {
      Raw r(port);
      while (!stop && r.send(kGet) && r.read().status == 200) ++answered;
    });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  t = Clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.call("configs").code(), 0);
  EXPECT_LT(since(t), 5.0);
  stop = true;
  for (std::thread& b : busy) b.join();
  EXPECT_GT(answered.load(), 0);
}

TEST(HttpLimits, AKeepAliveConnectionServesABoundedNumberOfRequests) {
  Servers servers;
  Raw r(servers.host->port());
  int served = 0;
  for (int i = 0; i < 150; ++i) {
    if (!r.send(kGet)) break;
    Raw::Answer a = r.read();
    if (a.status != 200) break;
    ++served;
    if (a.headers.find("Connection: close") != std::string::npos) break;
  }
  EXPECT_EQ(served, 100);
  EXPECT_TRUE(r.closedByServer());
}

TEST(HttpLimits, AnAnswerWithoutBodyKeepsTheConnectionInStep) {
  Servers servers;
  for (int status : {204, 304}) {
    // The fault hits one request: the first login gets the bare status and the second, on the same
    // connection, must get a normal answer. Stray body bytes after the first would be read as the
    // start of the second.
    servers.controlPost("fault", {{"path", "user/guest"}, {"http_status", status}});
    Raw r(servers.host->port());
    r.send(post("/api/user/guest", guestBody()));
    Raw::Answer a = r.read();
    EXPECT_EQ(a.status, status);
    r.send(post("/api/user/guest", guestBody()));
    a = r.read();
    EXPECT_EQ(a.status, 200) << status << ": " << a.headers;
    EXPECT_EQ(envelopeCode(a), 0) << status << ": " << a.body;
  }
}

TEST(HttpFraming, AmbiguousMessageLengthsAreRefusedAndTheConnectionClosed) {
  Servers servers;
  std::string body = guestBody();
  std::string n = std::to_string(body.size());
  struct Case {
    const char* what;
    std::string head;  // the body follows
  };
  std::string start = "POST /api/user/guest HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
  std::vector<Case> cases = {
      {"two differing lengths", start + "Content-Length: " + n + "\r\nContent-Length: 5\r\n\r\n"},
      {"the same length twice", start + "Content-Length: " + n + "\r\nContent-Length: " + n + "\r\n\r\n"},
      {"length and chunked", start + "Content-Length: " + n + "\r\nTransfer-Encoding: chunked\r\n\r\n"},
      {"chunked and length", start + "Transfer-Encoding: chunked\r\nContent-Length: " + n + "\r\n\r\n"},
      {"another encoding", start + "Transfer-Encoding: gzip, chunked\r\n\r\n"},
      {"signed length", start + "Content-Length: +" + n + "\r\n\r\n"},
  };
  for (int port : {servers.host->port(), servers.host->adminPort()})
    for (const Case& c : cases) {
      Raw r(port);
      ASSERT_TRUE(r.connected());
      r.send(c.head + body);
      Raw::Answer a = r.read();
      EXPECT_EQ(a.status, 400) << c.what << ": " << a.headers << a.body;
      EXPECT_NE(a.headers.find("Connection: close"), std::string::npos) << c.what;
      EXPECT_TRUE(r.closedByServer()) << c.what;
    }
}

// Every request sent on a connection the server kept open is answered, also while other
// connections queue for a worker (a kept connection used to be closed as soon as one queued).
TEST(HttpLimits, KeptConnectionsAnswerEveryRequestWhileOthersQueue) {
  Servers servers;
  int port = servers.host->port();
  // More kept-alive connections than there are workers, all idle after their first answer.
  std::vector<std::unique_ptr<Raw>> kept = everyWorkerKept(port);
  ASSERT_EQ(kept.size(), 32u);
  Raw queued(port);
  queued.send(kGet);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int answered = 0;
  for (auto& k : kept) {
    k->send(kGet);
    answered += k->read().status == 200;
  }
  EXPECT_EQ(answered, 32);
  EXPECT_EQ(queued.read().status, 200);
}

// Requests that came in whole while their connections queued behind kept-alive ones are
// answered, however long they queued (they were dropped unread once they had queued longer
// than a request may take while others queue).
TEST(HttpLimits, RequestsThatArrivedWhileQueuedAreAnsweredAfterTheWait) {
  Servers servers;
  int port = servers.host->port();
  // Every worker holds a kept connection, idle after its first answer, until the idle time ends.
  std::vector<std::unique_ptr<Raw>> kept = everyWorkerKept(port);
  ASSERT_EQ(kept.size(), 32u);
  std::vector<std::unique_ptr<Raw>> queued;
  for (int i = 0; i < 40; ++i) {
    queued.push_back(std::make_unique<Raw>(port));
    queued.back()->send(kGet);
  }
  int answered = 0;
  for (auto& q : queued) answered += q->read(8000).status == 200;
  EXPECT_EQ(answered, 40);
}

// As many busy peers as workers, each reconnecting when its connection has served its bounded
// number of requests: the reconnecting peer takes the worker its connection left, so the other
// connections stay open (counting it as queued closed them all after their answers, and their
// peers' reconnections did the same again: a connection every few requests).
TEST(HttpLimits, PeersReconnectingAfterTheBoundDoNotCloseTheOthersConnections) {
  Servers servers;
  int port = servers.host->port();
  const int kPeers = 32, kEach = 250;  // 32: the workers; 250: three connections' worth
  std::atomic<int> connections{0}, answered{0};
  std::vector<std::thread> peers;
  for (int i = 0; i < kPeers; ++i)
    peers.emplace_back([&] {
      std::unique_ptr<Raw> r;
      for (int sent = 0; sent < kEach;) {
        if (!r) {
          r = std::make_unique<Raw>(port);
          ++connections;
        }
        Raw::Answer a;
        if (r->send(kGet)) a = r->read();
        if (a.status == 200) ++sent, ++answered;
        if (a.status != 200 || a.headers.find("Connection: close") != std::string::npos) r.reset();
      }
    });
  for (std::thread& p : peers) p.join();
  EXPECT_EQ(answered.load(), kPeers * kEach);
  EXPECT_LE(connections.load(), 2 * kPeers * 3) << "connections closed early while peers reconnected";
}

TEST(ControlEndpoint, WhatAWebPageCouldSendIsRefusedAndTheStoreKept) {
  Servers servers;
  farmtest::GameClient c(servers.api(), farmtest::devSettings());
  ASSERT_EQ(c.guestLogin().code(), 0);
  const std::string wipe = R"({"state": true})";
  const std::string json = "Content-Type: application/json";
  struct Case {
    const char* what;
    std::string method, path, body;
    std::vector<std::string> headers;
  };
  std::vector<Case> cases = {
      {"text/plain body", "POST", "reset", wipe, {"Content-Type: text/plain"}},
      {"form body", "POST", "reset", wipe, {"Content-Type: application/x-www-form-urlencoded"}},
      {"no type", "POST", "reset", wipe, {"Content-Type:"}},
      {"JSON from a page", "POST", "reset", wipe, {json, "Origin: http://evil.example"}},
      {"JSON from a sandboxed page", "POST", "reset", wipe, {json, "Origin: null"}},
      {"JSON from the same address", "POST", "reset", wipe, {json, "Origin: http://127.0.0.1"}},
      {"rebound name", "POST", "reset", wipe, {json, "Host: evil.example"}},
      {"loopback look-alike", "POST", "reset", wipe, {json, "Host: 127.0.0.1.evil.example"}},
      {"fault as text", "POST", "fault", R"({"path": "*", "code": 1, "count": 0})", {"Content-Type: text/plain"}},
      {"read from a page", "GET", "ledger?user=" + c.user_id, "", {"Origin: http://evil.example"}},
  };
  for (const Case& k : cases) {
    auto r = farmtest::http(k.method, servers.control() + k.path, k.body, k.headers);
    EXPECT_EQ(r.status, 403) << k.what << ": " << r.body;
  }
  EXPECT_TRUE(servers.controlGet("faults")["faults"].empty());
  EXPECT_EQ(servers.controlGet("player?user=" + c.user_id).value("user_id", ""), c.user_id);
  EXPECT_EQ(c.call("configs").code(), 0);  // the token was kept too
  // Loopback names and addresses of any form are the endpoint's own callers.
  for (std::string host : {"localhost", "LocalHost:1234", "127.0.0.2:80", "[::1]:8080"}) {
    auto r = farmtest::http("GET", servers.control() + "faults", "", {"Host: " + host});
    EXPECT_EQ(r.status, 200) << host;
  }
}

TEST(ControlEndpoint, CanBeTurnedOff) {
  farm::server::HostOptions o;
  o.port = 0;
  o.admin_port = 0;
  o.settings = farmtest::devSettings();
  o.rules = farm::server::parseRules(nullptr, "test rules").value();
  o.control = false;
  auto h = farm::server::ServerHost::start(o);
  ASSERT_TRUE(h) << h.error().message;
  std::string base = "http://127.0.0.1:" + std::to_string((*h)->port()) + "/";
  EXPECT_EQ(farmtest::http("GET", base + "control/faults", "", {}).status, 404);
  EXPECT_EQ(farmtest::http("POST", base + "control/reset", "{}", {"Content-Type: application/json"}).status, 404);
  farmtest::GameClient c(base + "api/", o.settings);
  auto a = c.guestLogin();
  EXPECT_EQ(a.code(), 0) << a.http.status << " " << a.http.body;
}

// The browser build and the game API share one origin: files at "/", the API under "/api/".
TEST(WebFilesOnTheGamePort, FilesBesideTheApi) {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() / ("farm-web-host-test-" + std::to_string(::getpid()));
  fs::create_directories(base / "web");
  std::string script(5000, 'j');
  std::ofstream(base / "web" / "index.html") << "<!doctype html>farm";
  std::ofstream(base / "web" / "farm.js") << script;
  std::ofstream(base / "secret.txt") << "secret";
  farm::server::HostOptions o;
  o.port = 0;
  o.admin_port = 0;
  o.settings = farmtest::devSettings();
  o.rules = farm::server::parseRules(nullptr, "test rules").value();
  o.web_dir = (base / "web").string();
  auto h = farm::server::ServerHost::start(o);
  ASSERT_TRUE(h) << h.error().message;
  int port = (*h)->port();
  auto get = [&](const std::string& path, const std::string& extra = "") {
    Raw r(port);
    r.send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n");
    return r.read();
  };
  Raw::Answer a = get("/");
  EXPECT_EQ(a.status, 200);
  EXPECT_NE(a.headers.find("Content-Type: text/html"), std::string::npos) << a.headers;
  EXPECT_EQ(a.body, "<!doctype html>farm");
  // Packed once: the library must not compress the packed file again.
  a = get("/farm.js", "Accept-Encoding: gzip, deflate, br\r\n");
  EXPECT_NE(a.headers.find("Content-Encoding: gzip"), std::string::npos) << a.headers;
  std::string unpacked;
  EXPECT_TRUE(farm::server::gzipDecompress(a.body, unpacked, 1 << 20));
  EXPECT_EQ(unpacked, script);
  for (std::string path : {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt"}) {
    a = get(path);
    EXPECT_TRUE(a.status == 403 || a.status == 400) << path << ": " << a.status;
    EXPECT_EQ(a.body.find("secret"), std::string::npos) << path;
  }
  EXPECT_EQ(get("/nothing.js").status, 404);
  // The API keeps its paths and its envelope.
  farmtest::GameClient c("http://127.0.0.1:" + std::to_string(port) + "/api/", o.settings);
  EXPECT_EQ(c.guestLogin().code(), 0);
  EXPECT_EQ(get("/api/nothing").body.find("not found"), std::string::npos);
  (*h)->stop();
  fs::remove_all(base);
}
