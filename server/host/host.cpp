// The only translation unit of the servers that includes the HTTP library.
#include "server/host/host.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/base/log.h"
#include "server/admin/admin_server.h"
#include "server/core/store.h"
#include "server/host/web_files.h"

namespace farm::server {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr size_t kMaxBody = 1 << 20;

// What one connection may take from the server. A worker serves one connection at a time, so
// every wait is bounded, and is cut short while other connections queue for a worker.
struct ConnectionLimits {
  int workers = 32;
  milliseconds request_time{10000};  // a whole request, headers and body, must arrive within
  milliseconds silence{5000};        // no byte for this long ends the connection
  milliseconds idle{2000};           // keep-alive wait for the next request
  int announced_idle_s = 1;          // what answers announce: less, so a peer that heeds it never races the close
  milliseconds request_time_when_busy{1000};
  int requests_per_connection = 100;
  milliseconds write_time{5000};
};

// Per worker thread: when the connection it now serves was accepted, and whether a handler has
// refused to read the rest of a request (the connection must then close after the answer).
struct ConnectionState {
  Clock::time_point accepted;
  bool close_after = false;
};
thread_local ConnectionState t_connection;

// A fixed set of workers fed first come, first served; waiting() tells the connections being
// served that others are kept out.
class WorkerPool : public httplib::TaskQueue {
 public:
  explicit WorkerPool(int n) {
    for (int i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
  }
  ~WorkerPool() override { shutdown(); }

  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back({std::move(fn), Clock::now()});
      countWaiting();
    }
    wake_.notify_one();
  }
  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  int waiting() const { return waiting_.load(); }

 private:
  struct Job {
    std::function<void()> fn;
    Clock::time_point queued;
  };
  void work() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        countWaiting();
      }
      t_connection = {job.queued, false};
      job.fn();
    }
  }

  // Only connections no idle worker is about to take are kept out: a peer reconnecting after
  // its connection's last request finds the worker it left idle, and counting it as kept out
  // would close every other busy connection after its answer, whose peers reconnect in turn.
  void countWaiting() { waiting_ = std::max(0, int(jobs_.size()) - idle_); }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  int idle_ = 0;  // workers waiting for a job
  std::atomic<int> waiting_{0};
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// A socket with deadlines: reads fail once the request has taken too long or the line went
// silent, so a slow or stalled peer cannot hold its worker.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(int sock, const ConnectionLimits& limits, const WorkerPool& pool,
                 const std::atomic<socket_t>& listening)
      : sock_(sock), limits_(limits), pool_(pool), listening_(listening) {}

  // Waits for the first byte of the next request; false when the peer should be let go.
  bool awaitRequest(bool first) {
    if (first) {
      started_ = t_connection.accepted;
    } else {
      // The previous answer promised to keep the connection for `idle`, so it is not cut short
      // when others queue: the peer may be sending its next request right now, and closing
      // then would leave it unanswered. Answers given while others queue close instead.
      auto until = Clock::now() + limits_.idle;
      while (pos_ == len_) {
        if (stopping() || Clock::now() >= until) return false;
        if (!fill(milliseconds(50)) && failed_) return false;
      }
      started_ = Clock::now();
    }
    return true;
  }

  bool is_readable() const override { return pos_ < len_; }
  bool is_writable() const override {
    pollfd p{sock_, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT);
  }

  ssize_t read(char* ptr, size_t size) override {
    auto silent_since = Clock::now();
    while (pos_ == len_) {
      // What has arrived is read whatever the time: a request that came in whole while its
      // connection queued for a worker is served, not dropped for the time it waited.
      if (fill(milliseconds(0))) break;
      if (failed_) return -1;
      auto now = Clock::now();
      auto allowed = pool_.waiting() > 0 ? limits_.request_time_when_busy : limits_.request_time;
      if (stopping() || now - started_ > allowed || now - silent_since > limits_.silence) return -1;
      if (!fill(milliseconds(50)) && failed_) return -1;
    }
    size_t n = std::min(size, len_ - pos_);
    std::memcpy(ptr, buffer_ + pos_, n);
    pos_ += n;
    return ssize_t(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    size_t done = 0;
    auto until = Clock::now() + limits_.write_time;
    while (done < size) {
      pollfd p{sock_, POLLOUT, 0};
      int left = int(std::chrono::duration_cast<milliseconds>(until - Clock::now()).count());
      if (left <= 0 || ::poll(&p, 1, left) != 1) return -1;
      ssize_t n = ::send(sock_, ptr + done, size - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      done += size_t(n);
    }
    return ssize_t(size);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  bool stopping() const { return listening_.load() == INVALID_SOCKET; }

  // Reads what arrives within `wait`; false on time-out or when the peer closed or failed.
  bool fill(milliseconds wait) {
    if (failed_) return false;
    pollfd p{sock_, POLLIN, 0};
    int r = ::poll(&p, 1, int(wait.count()));
    if (r < 0 && errno == EINTR) return false;
    if (r <= 0) {
      failed_ = r < 0;
      return false;
    }
    ssize_t n = ::recv(sock_, buffer_, sizeof buffer_, 0);
    if (n <= 0) {
      failed_ = !(n < 0 && (errno == EINTR || errno == EAGAIN));
      return false;
    }
    pos_ = 0;
    len_ = size_t(n);
    return true;
  }

  void address(bool remote, std::string& ip, int& port) const {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    int r = remote ? ::getpeername(sock_, reinterpret_cast<sockaddr*>(&a), &n)
                   : ::getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &n);
    char host[NI_MAXHOST], serv[NI_MAXSERV];
    if (r != 0 || ::getnameinfo(reinterpret_cast<sockaddr*>(&a), n, host, sizeof host, serv, sizeof serv,
                                NI_NUMERICHOST | NI_NUMERICSERV) != 0)
      return;
    ip = host;
    port = std::atoi(serv);
  }

  int sock_;
  const ConnectionLimits& limits_;
  const WorkerPool& pool_;
  const std::atomic<socket_t>& listening_;  // closed by stop()
  Clock::time_point started_ = Clock::now();
  char buffer_[4096];
  size_t pos_ = 0, len_ = 0;
  bool failed_ = false;
};

// The library's server with our connection loop: bounded requests per connection, bounded idle
// and slow connections, and the connection closed after a handler stopped reading a request.
class BoundedServer : public httplib::Server {
 public:
  // The library listens with a queue of 5 unaccepted connections, which overflows when many
  // peers reconnect at once (each connection closes after its hundredth request): a dropped
  // handshake is retried only a second later. Listening again on the bound socket widens it.
  bool widenBacklog() { return ::listen(svr_sock_, SOMAXCONN) == 0; }

  BoundedServer() {
    set_keep_alive_timeout(limits_.announced_idle_s);
    set_keep_alive_max_count(size_t(limits_.requests_per_connection));
    new_task_queue = [this] {
      pool_ = new WorkerPool(limits_.workers);
      return pool_;
    };
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    DeadlineStream stream(sock, limits_, *pool_, svr_sock_);
    bool ok = true;
    for (int served = 0; ok && served < limits_.requests_per_connection; ++served) {
      if (!stream.awaitRequest(served == 0)) break;
      bool last = served + 1 == limits_.requests_per_connection || pool_->waiting() > 0;
      bool closed = false;
      t_connection.close_after = false;
      ok = process_request(stream, last, closed, nullptr);
      if (closed || last || t_connection.close_after) break;
    }
    if (t_connection.close_after) drain(sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }

  // After a refusal the peer may still be sending the body it announced; closing on unread
  // data resets the connection and can destroy the refusal before the peer reads it. So the
  // answer is finished first, and a bounded amount of what follows is read and dropped.
  static void drain(int sock) {
    ::shutdown(sock, SHUT_WR);
    auto until = Clock::now() + milliseconds(500);
    char sink[65536];
    for (size_t total = 0; total < kMaxBody * 2 && Clock::now() < until;) {
      pollfd p{sock, POLLIN, 0};
      if (::poll(&p, 1, 50) < 0) return;
      if (!(p.revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = ::recv(sock, sink, sizeof sink, 0);
      if (n <= 0) return;
      total += size_t(n);
    }
  }

  ConnectionLimits limits_;
  WorkerPool* pool_ = nullptr;  // owned by the library's listen loop
};

HttpRequest convert(const httplib::Request& r, std::string body) {
  HttpRequest q;
  q.method = r.method;
  q.path = r.path;
  size_t mark = r.target.find('?');
  if (mark != std::string::npos) q.query = r.target.substr(mark + 1);
  q.body = std::move(body);
  q.content_type = r.get_header_value("Content-Type");
  q.has_authorization = r.has_header("authorization");
  q.authorization = r.get_header_value("authorization");
  q.remote_addr = r.remote_addr;
  q.host = r.get_header_value("Host");
  return q;
}

bool statusHasBody(int status) { return status >= 200 && status != 204 && status != 304; }

void send(const HttpResponse& a, httplib::Response& res) {
  if (a.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(a.delay_ms));
  res.status = a.status;
  // A body after a status that has none would be read as the start of the next answer.
  if (!statusHasBody(a.status)) return;
  if (a.drop) {
    // Headers go out, then the connection closes before the promised body.
    res.set_content_provider(a.body.size() + 1, a.content_type,
                             [](size_t, size_t, httplib::DataSink&) { return false; });
    return;
  }
  res.set_content(a.body, a.content_type.c_str());
}

// A static file goes out as it is: through a provider, which the library sends without
// compressing it again.
void serveFile(WebFiles::Answer a, httplib::Response& res) {
  res.status = a.status;
  res.set_header("Cache-Control", "no-cache");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Vary", "Accept-Encoding");
  if (a.gzip) res.set_header("Content-Encoding", "gzip");
  if (!a.location.empty()) res.set_header("Location", a.location);
  auto body = std::make_shared<std::string>(std::move(a.body));
  res.set_content_provider(body->size(), a.content_type, [body](size_t offset, size_t length, httplib::DataSink& sink) {
    if (offset > body->size()) return false;
    return sink.write(body->data() + offset, std::min(length, body->size() - offset));
  });
}

void refuse(httplib::Response& res, int status, const std::string& why, bool json = false) {
  // The rest of the request is left unread, so the connection cannot carry another one.
  t_connection.close_after = true;
  res.status = status;
  res.set_header("Connection", "close");
  if (json) res.set_content(eng::dumpJson({{"error", why}}), "application/json");
  else res.set_content(why + "\n", "text/plain");
}

// Bodies are read only by the POST handlers below, which count every byte whatever the
// transfer encoding; anything else that announces a body, or a body over the limit, is
// refused before it is read. The framing must be unambiguous: a second Content-Length, or one
// beside Transfer-Encoding, could be read differently by a proxy in front, so the request is
// refused and the connection closed rather than guessed at.
bool screenFraming(const httplib::Request& q, httplib::Response& res) {
  auto no = [&res](int status, const std::string& why) {
    refuse(res, status, why);
    return false;
  };
  size_t lengths = q.get_header_value_count("Content-Length");
  size_t encodings = q.get_header_value_count("Transfer-Encoding");
  if (lengths > 1) return no(400, "more than one Content-Length");
  if (lengths == 1 && encodings > 0) return no(400, "Content-Length together with Transfer-Encoding");
  if (encodings > 1 || (encodings == 1 && ::strcasecmp(q.get_header_value("Transfer-Encoding").c_str(), "chunked") != 0))
    return no(400, "only Transfer-Encoding: chunked is accepted");
  bool chunked = encodings == 1;
  std::string length = q.get_header_value("Content-Length");
  if (lengths == 1) {
    bool digits = !length.empty() && length.size() <= 19 &&
                  std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) return no(400, "malformed Content-Length");
    if (std::stoull(length) > kMaxBody)
      return no(413, "request body over " + std::to_string(kMaxBody) + " bytes");
  }
  if (q.get_header_value("Content-Type").rfind("multipart/", 0) == 0)
    return no(415, "multipart bodies are not accepted");
  if (q.method != "POST" && (chunked || (lengths == 1 && std::stoull(length) != 0)))
    return no(400, q.method + " takes no body");
  return true;
}

httplib::Server::HandlerResponse screen(const httplib::Request& q, httplib::Response& res) {
  return screenFraming(q, res) ? httplib::Server::HandlerResponse::Unhandled : httplib::Server::HandlerResponse::Handled;
}

// A loopback name or address, with or without a port: "127.0.0.1:8080", "localhost", "[::1]:80".
bool loopbackHost(std::string host) {
  if (host.size() > 255) return false;
  if (host.rfind('[', 0) == 0) {
    size_t close = host.find(']');
    if (close == std::string::npos) return false;
    std::string rest = host.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
    host = host.substr(1, close - 1);
    in6_addr a6{};
    return ::inet_pton(AF_INET6, host.c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6);
  }
  host = host.substr(0, host.find(':'));
  if (::strcasecmp(host.c_str(), "localhost") == 0) return true;
  in_addr a4{};
  return ::inet_pton(AF_INET, host.c_str(), &a4) == 1 && (ntohl(a4.s_addr) >> 24) == 127;
}

// The control endpoint changes money and wipes the store, and a browser sends a "simple"
// cross-site request (a form or text/plain POST) without asking the server first. What a page
// cannot forge is refused here: every request from a page carries an Origin, a rebound name
// carries a foreign Host, and a JSON body needs a preflight the server never grants.
std::optional<std::string> controlRefusal(const httplib::Request& q) {
  if (q.has_header("Origin")) return "control: requests from a web page (Origin) are refused";
  if (!q.has_header("Host") || q.get_header_value_count("Host") != 1 || !loopbackHost(q.get_header_value("Host")))
    return "control: the Host must be a loopback address";
  bool has_body = q.has_header("Transfer-Encoding") || (q.has_header("Content-Length") && q.get_header_value("Content-Length") != "0");
  HttpRequest type;
  type.content_type = q.get_header_value("Content-Type");
  if (q.method == "POST" && has_body && !type.hasMediaType("application/json"))
    return "control: the body must be application/json";
  return std::nullopt;
}

using Serve = std::function<HttpResponse(const HttpRequest&)>;

httplib::Server::HandlerWithContentReader reading(Serve serve) {
  return [serve](const httplib::Request& q, httplib::Response& res, const httplib::ContentReader& read) {
    std::string body;
    bool too_big = false;
    bool complete = read([&](const char* data, size_t n) {
      if (body.size() + n > kMaxBody) return !(too_big = true);
      body.append(data, n);
      return true;
    });
    if (too_big) return refuse(res, 413, "request body over " + std::to_string(kMaxBody) + " bytes");
    if (!complete) return refuse(res, 400, "incomplete request body");
    send(serve(convert(q, std::move(body))), res);
  };
}

void configure(httplib::Server& s) {
  s.set_tcp_nodelay(true);  // headers and body go out in separate writes
  s.set_read_timeout(5);
  s.set_payload_max_length(kMaxBody);
  s.set_pre_routing_handler(screen);
}

}  // namespace

struct ServerHost::Impl {
  std::unique_ptr<Store> store;
  std::mutex store_mutex;
  std::unique_ptr<GameServer> game;
  std::unique_ptr<AdminServer> admin;
  std::unique_ptr<WebFiles> web;
  BoundedServer game_http, admin_http;
  std::thread game_thread, admin_thread;
  int port = 0, admin_port = 0;
  bool stopped = false;
};

ServerHost::ServerHost() : impl_(std::make_unique<Impl>()) {}

ServerHost::~ServerHost() { stop(); }

eng::Result<std::unique_ptr<ServerHost>> ServerHost::start(HostOptions o) {
  std::unique_ptr<ServerHost> h(new ServerHost());
  Impl& m = *h->impl_;
  auto store = Store::open(o.db);
  if (!store) return store.error();
  m.store = std::move(*store);
  m.game = std::make_unique<GameServer>(*m.store, m.store_mutex, o.settings, o.rules, o.seed);
  for (Fault& f : o.faults) m.game->faults().add(f);
  GameServer* game = m.game.get();
  m.admin = std::make_unique<AdminServer>(*m.store, m.store_mutex, o.settings, [game] { return game->now(); });
  AdminServer* admin = m.admin.get();

  Serve game_paths = [game](const HttpRequest& q) {
    if (q.path.rfind("/api/", 0) == 0) return game->handle(q);
    if (q.path.rfind("/control/", 0) == 0) return game->control(q);
    if (q.path.rfind("/avatar/", 0) == 0 || q.path.rfind("/invite/", 0) == 0) return game->page(q);
    HttpResponse r;
    r.status = 404;
    r.body = eng::dumpJson({{"error", "unknown path " + q.path}});
    return r;
  };
  Serve reports = [admin](const HttpRequest& q) { return admin->handle(q); };
  auto without_body = [](Serve serve) {
    return [serve](const httplib::Request& q, httplib::Response& r) { send(serve(convert(q, {})), r); };
  };
  configure(m.game_http);
  configure(m.admin_http);
  bool control = o.control;
  m.game_http.set_pre_routing_handler([control](const httplib::Request& q, httplib::Response& res) {
    if (!screenFraming(q, res)) return httplib::Server::HandlerResponse::Handled;
    if (q.path.rfind("/control/", 0) != 0) return httplib::Server::HandlerResponse::Unhandled;
    if (!control) refuse(res, 404, "unknown path " + q.path + " (the control endpoint is off)", true);
    else if (auto why = controlRefusal(q)) refuse(res, 403, *why, true);
    else return httplib::Server::HandlerResponse::Unhandled;
    return httplib::Server::HandlerResponse::Handled;
  });
  m.game_http.Get("/(api|control|avatar|invite)/.*", without_body(game_paths)).Post(".*", reading(game_paths));
  if (!o.web_dir.empty()) {
    auto web = WebFiles::open(o.web_dir);
    if (!web) return web.error();
    m.web = std::move(*web);
    m.game_http.Get(".*", [files = m.web.get()](const httplib::Request& q, httplib::Response& res) {
      serveFile(files->get(q.path, q.get_header_value("Accept-Encoding")), res);
    });
  }
  m.admin_http.Get("/.*", without_body(reports)).Post(".*", reading(reports));

  auto bind = [&](BoundedServer& s, int want, const char* what) -> eng::Result<int> {
    int port = want == 0 ? s.bind_to_any_port(o.host) : (s.bind_to_port(o.host, want) ? want : -1);
    if (port <= 0) return eng::Error{std::string("cannot listen on ") + o.host + ":" + std::to_string(want) + " (" + what + ")"};
    if (!s.widenBacklog()) eng::log::warning(std::string("farm-server: keeps the short queue of connections (") + what + ")");
    return port;
  };
  auto gp = bind(m.game_http, o.port, "game server");
  if (!gp) return gp.error();
  auto ap = bind(m.admin_http, o.admin_port, "attribution server");
  if (!ap) return ap.error();
  m.port = *gp;
  m.admin_port = *ap;
  m.game_thread = std::thread([&m] { m.game_http.listen_after_bind(); });
  m.admin_thread = std::thread([&m] { m.admin_http.listen_after_bind(); });
  // stop() only takes effect once the accept loops run.
  while (!m.game_http.is_running() || !m.admin_http.is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return h;
}

int ServerHost::port() const { return impl_->port; }
int ServerHost::adminPort() const { return impl_->admin_port; }
GameServer& ServerHost::game() { return *impl_->game; }

void ServerHost::stop() {
  if (!impl_ || impl_->stopped) return;
  impl_->stopped = true;
  impl_->game_http.stop();
  impl_->admin_http.stop();
  if (impl_->game_thread.joinable()) impl_->game_thread.join();
  if (impl_->admin_thread.joinable()) impl_->admin_thread.join();
}

}  // namespace farm::server
