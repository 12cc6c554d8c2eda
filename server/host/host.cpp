// The only translation unit of the servers that includes the HTTP library.
#include "server/host/host.h"

#include <httplib.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "server/admin/admin_server.h"
#include "server/core/store.h"

namespace farm::server {

struct ServerHost::Impl {
  std::unique_ptr<Store> store;
  std::mutex store_mutex;
  std::unique_ptr<GameServer> game;
  std::unique_ptr<AdminServer> admin;
  httplib::Server game_http, admin_http;
  std::thread game_thread, admin_thread;
  int port = 0, admin_port = 0;
  bool stopped = false;
};

namespace {

HttpRequest convert(const httplib::Request& r) {
  HttpRequest q;
  q.method = r.method;
  q.path = r.path;
  size_t mark = r.target.find('?');
  if (mark != std::string::npos) q.query = r.target.substr(mark + 1);
  q.body = r.body;
  q.content_type = r.get_header_value("Content-Type");
  q.has_authorization = r.has_header("authorization");
  q.authorization = r.get_header_value("authorization");
  q.remote_addr = r.remote_addr;
  return q;
}

void send(const HttpResponse& a, httplib::Response& res) {
  if (a.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(a.delay_ms));
  res.status = a.status;
  if (a.drop) {
    // Headers go out, then the connection closes before the promised body.
    res.set_content_provider(a.body.size() + 1, a.content_type,
                             [](size_t, size_t, httplib::DataSink&) { return false; });
    return;
  }
  res.set_content(a.body, a.content_type.c_str());
}

void configure(httplib::Server& s) {
  s.set_tcp_nodelay(true);  // headers and body go out in separate writes
  s.set_keep_alive_max_count(1000000);
  s.set_keep_alive_timeout(2);
  s.set_read_timeout(5);
  s.set_payload_max_length(1 << 20);
}

}  // namespace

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

  auto api = [game](const httplib::Request& q, httplib::Response& r) { send(game->handle(convert(q)), r); };
  auto control = [game](const httplib::Request& q, httplib::Response& r) { send(game->control(convert(q)), r); };
  auto reports = [admin](const httplib::Request& q, httplib::Response& r) { send(admin->handle(convert(q)), r); };
  configure(m.game_http);
  configure(m.admin_http);
  m.game_http.Get("/api/.*", api).Post("/api/.*", api);
  m.game_http.Get("/control/.*", control).Post("/control/.*", control);
  m.admin_http.Get("/.*", reports).Post("/.*", reports);

  auto bind = [&](httplib::Server& s, int want, const char* what) -> eng::Result<int> {
    int port = want == 0 ? s.bind_to_any_port(o.host) : (s.bind_to_port(o.host, want) ? want : -1);
    if (port <= 0) return eng::Error{std::string("cannot listen on ") + o.host + ":" + std::to_string(want) + " (" + what + ")"};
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
