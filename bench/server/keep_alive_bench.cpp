// Requests on kept-alive connections under load: more client connections than the server has
// workers, each sending a request, reading the answer and pausing a little, so connections sit
// idle while others queue. Counts the requests that got no answer on a connection the server
// had announced to keep (`unanswered`); it must be 0.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "common/settings/settings.h"
#include "server/host/host.h"

namespace {

// One connection; answer() is the status of the next answer, 0 when none came.
struct Connection {
  int fd = -1;
  std::string in;
  bool kept = false;  // the last answer announced that the connection stays open
  explicit Connection(int port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~Connection() {
    if (fd >= 0) ::close(fd);
  }
  int request(const std::string& text) {
    if (fd < 0 || ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) != ssize_t(text.size())) return 0;
    size_t end;
    char buf[8192];
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      ssize_t n = ::poll(&p, 1, 10000) == 1 ? ::recv(fd, buf, sizeof buf, 0) : -1;
      if (n <= 0) return 0;
      in.append(buf, size_t(n));
    }
    std::string head = in.substr(0, end + 4);
    size_t at = head.find("Content-Length: ");
    size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
    while (in.size() < end + 4 + length) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return 0;
      in.append(buf, size_t(n));
    }
    in.erase(0, end + 4 + length);
    kept = head.find("Connection: close") == std::string::npos;
    return std::atoi(head.c_str() + 9);
  }
};

void BM_KeptConnectionsUnderLoad(benchmark::State& state) {
  farm::server::HostOptions o;
  o.port = 0;
  o.admin_port = 0;
  o.settings = farm::loadSettings(std::string(FARM_SOURCE_DIR) + "/data/settings/dev.json").value();
  auto host = farm::server::ServerHost::start(o);
  if (!host) return state.SkipWithError(host.error().message.c_str());
  int port = (*host)->port();
  const std::string get = "GET /control/faults HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::atomic<int64_t> answered{0}, unanswered{0};
  for (auto _ : state) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < int(state.range(0)); ++i)
      clients.emplace_back([&, i] {
        std::mt19937 pause{uint32_t(i)};
        auto c = std::make_unique<Connection>(port);
        while (!stop) {
          int status = c->request(get);
          if (status != 0) ++answered;
          else if (c->kept) ++unanswered;
          if (status == 0 || !c->kept) c = std::make_unique<Connection>(port);
          std::this_thread::sleep_for(std::chrono::microseconds(pause() % 3000));
        }
      });
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop = true;
    for (std::thread& t : clients) t.join();
  }
  state.counters["answered"] = double(answered);
  state.counters["unanswered"] = double(unanswered);
  state.counters["unanswered_pct"] = 100.0 * double(unanswered) / double(std::max<int64_t>(1, answered + unanswered));
}
BENCHMARK(BM_KeptConnectionsUnderLoad)->ArgName("connections")->Arg(48)->Arg(96)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
