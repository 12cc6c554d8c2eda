// Signed "land/claim" requests per second over loopback, store on a file (WAL), from one
// connection and from many at once (each its own player); new guests created per second on an
// empty store and on one that already holds 100,000 players.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/settings/settings.h"
#include "engine/crypto/crypto.h"
#include "server/core/store.h"
#include "server/host/host.h"

namespace {

double processCpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// libcurl may deliver one answer in several pieces, so each call appends. Returning any count
// other than size * n would make curl abort the transfer with a write error.
size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

struct Client {
  CURL* curl = curl_easy_init();
  std::string base, key, token, body_in;
  // Many clients send at once, each on a thread of its own: no signals (curl's way of timing
  // out name lookups, and its handling of SIGPIPE around every transfer).
  Client() { curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L); }
  ~Client() { curl_easy_cleanup(curl); }

  // The signature is SHA-1 over the token (with auth only), the parameters as n=v pairs joined by
  // "&", and the key. The map keeps the pairs sorted by name. With token T, key K and the
  // parameters index=1 and udid=bench, the hashed text is "Tindex=1&udid=benchK".
  eng::Json post(const std::string& path, std::map<std::string, std::string> params, bool auth) {
    std::string text = auth ? token : "";
    bool first = true;
    for (const auto& [n, v] : params) {
      text += (first ? "" : "&") + n + "=" + v;
      first = false;
    }
    eng::Json body(params);
    // Added after the text is built, so the signature does not cover itself.
    body["signature"] = eng::crypto::sha1Hex(text + key);
    std::string payload = eng::dumpJson(body);
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    if (auth) headers = curl_slist_append(headers, ("authorization: " + token).c_str());
    // collect only appends, so the previous answer must go first or the two would be parsed as one
    // text.
    body_in.clear();
    curl_easy_setopt(curl, CURLOPT_URL, (base + path).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // curl keeps this pointer without copying the bytes, so payload has to stay alive and
    // unchanged until the perform call returns.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(payload.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body_in);
    CURLcode rc = curl_easy_perform(curl);
    // Freed before the result is checked, so the throwing path releases the list too.
    curl_slist_free_all(headers);
    if (rc != CURLE_OK) throw std::runtime_error(curl_easy_strerror(rc));
    return eng::parseJson(body_in).value();
  }
};

// A server on a file store of its own in a scratch folder, removed when the benchmark ends.
struct BenchServer {
  std::unique_ptr<farm::Settings> settings;
  std::filesystem::path dir;
  std::unique_ptr<farm::server::ServerHost> host;

  // Every crop ripe at once and no limit on the day's videos, so every claim is a real harvest
  // with ledger rows.
  static farm::server::Rules harvestRules() {
    return *farm::server::parseRules({{"land_cd", std::vector<int>(9, 0)},
                                      {"land_grow_cd", std::vector<int>(9, 0)},
                                      {"daily_ad_limit", 2000000000}},
                                     "bench rules");
  }

  // Empty message when the server is up.
  std::string start(const std::string& name, farm::server::Rules rules, const std::function<bool(const std::string&)>& fill = {}) {
    auto loaded = farm::loadSettings(std::string(FARM_SOURCE_DIR) + "/data/settings/dev.json");
    if (!loaded) return loaded.error().message;
    settings = std::make_unique<farm::Settings>(*loaded);
    dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string db = (dir / "bench.db").string();
    if (fill && !fill(db)) return "cannot fill the store";
    farm::server::HostOptions o;
    o.port = o.admin_port = 0;
    o.db = db;
    o.settings = *settings;
    o.rules = std::move(rules);
    auto started = farm::server::ServerHost::start(o);
    if (!started) return started.error().message;
    host = std::move(*started);
    return "";
  }
  ~BenchServer() {
    if (host) host->stop();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }

  std::unique_ptr<Client> client() const {
    auto c = std::make_unique<Client>();
    c->base = "http://127.0.0.1:" + std::to_string(host->port()) + "/api/";
    c->key = settings->sign_key;
    return c;
  }
  std::map<std::string, std::string> common(const std::string& udid) const {
    return {{"udid", udid}, {"bundle_id", settings->current().bundle_id}, {"version", "5"}, {"timestamp", "1700000000"}};
  }
  std::map<std::string, std::string> guestLogin(const std::string& udid) const {
    auto login = common(udid);
    login.insert({{"timezone", ""}, {"language", ""}, {"device_info", ""}});
    return login;
  }
  std::map<std::string, std::string> claim(const std::string& udid) const {
    auto claim = common(udid);
    claim.insert({{"index", "1"}, {"network_click", "0"}, {"network_extra_id", ""}, {"network_worth", "0.001"},
                  {"ad_source", "Default"}, {"network_id", "Default"}});
    return claim;
  }
};

void BM_SignedLandClaim(benchmark::State& state) {
  BenchServer server;
  if (auto error = server.start("farm-bench", BenchServer::harvestRules()); !error.empty())
    return state.SkipWithError(error.c_str());
  auto c = server.client();
  c->token = c->post("user/guest", server.guestLogin("bench"), false)["data"]["authorization"].get<std::string>();
  auto claim = server.claim("bench");
  int64_t failures = 0, stamp = 1700000000;
  for (auto _ : state) {
    claim["timestamp"] = std::to_string(++stamp);  // the same stamp again would be a resend
    eng::Json a = c->post("land/claim", claim, true);
    if (a["code"] != 0) ++failures;
  }
  state.counters["requests_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["failures"] = double(failures);
}
BENCHMARK(BM_SignedLandClaim)->UseRealTime()->MinTime(2.0);

// Arg: connections, each a player of its own sending signed harvests back to back for two
// seconds. Counters: harvests per second over all connections, the 99th percentile latency, the
// slowest answer (a stalled connection shows there first), the process's CPU time per harvest
// and the size of the store's log.
void BM_AuthorisedWrites(benchmark::State& state) {
  BenchServer server;
  if (auto error = server.start("farm-bench-writes", BenchServer::harvestRules()); !error.empty())
    return state.SkipWithError(error.c_str());
  int connections = int(state.range(0));
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < connections; ++i) {
    auto c = server.client();
    c->token = c->post("user/guest", server.guestLogin("writer" + std::to_string(i)), false)["data"]["authorization"]
                   .get<std::string>();
    clients.push_back(std::move(c));
  }
  std::atomic<int64_t> failures{0};
  std::vector<std::vector<double>> latencies(static_cast<size_t>(connections));
  double cpu_s = 0;
  for (auto _ : state) {
    double cpu_before = processCpuSeconds();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::vector<std::thread> threads;
    for (int i = 0; i < connections; ++i)
      threads.emplace_back([&, i] {
        Client& c = *clients[size_t(i)];
        auto claim = server.claim("writer" + std::to_string(i));
        int64_t stamp = 1700000000;
        while (std::chrono::steady_clock::now() < until) {
          claim["timestamp"] = std::to_string(++stamp);
          auto t0 = std::chrono::steady_clock::now();
          if (c.post("land/claim", claim, true)["code"] != 0) ++failures;
          std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
          latencies[size_t(i)].push_back(took.count());
        }
      });
    for (auto& t : threads) t.join();
    cpu_s += processCpuSeconds() - cpu_before;
  }
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  state.counters["writes_per_s"] = benchmark::Counter(double(all.size()), benchmark::Counter::kIsRate);
  state.counters["p99_ms"] = all.empty() ? 0 : all[std::min(all.size() - 1, size_t(double(all.size()) * 0.99))];
  state.counters["max_ms"] = all.empty() ? 0 : all.back();
  state.counters["failures"] = double(failures);
  // Server and clients together: what a write costs whatever else the machine runs.
  state.counters["cpu_us_per_write"] = all.empty() ? 0 : cpu_s * 1e6 / double(all.size());
  // The store's log file at the end: bounded however long the writes go on.
  std::error_code no_log;
  auto log_bytes = std::filesystem::file_size(server.dir / "bench.db-wal", no_log);
  state.counters["log_mb"] = no_log ? 0 : double(log_bytes) / 1e6;
}
BENCHMARK(BM_AuthorisedWrites)->ArgName("connections")->Arg(1)->Arg(8)->Arg(32)->Iterations(1)->UseRealTime();

// Arg: players already in the store. Each iteration is a first guest login of a new device.
void BM_NewGuest(benchmark::State& state) {
  BenchServer server;
  auto fill = [&](const std::string& db) {
    auto store = farm::server::Store::open(db);
    if (!store || !(*store)->begin()) return false;
    for (int64_t i = 0; i < state.range(0); ++i)
      if (!(*store)->putPlayer(std::to_string(100001 + i), "filler" + std::to_string(i), "", "{}")) return false;
    return bool((*store)->commit());
  };
  if (auto error = server.start("farm-bench-guests", *farm::server::loadRules(""), fill); !error.empty())
    return state.SkipWithError(error.c_str());
  auto c = server.client();
  auto login = server.guestLogin("");
  int64_t failures = 0, device = 0;
  for (auto _ : state) {
    login["udid"] = "guest" + std::to_string(device++);
    if (c->post("user/guest", login, false)["code"] != 0) ++failures;
  }
  state.counters["guests_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["failures"] = double(failures);
}
BENCHMARK(BM_NewGuest)->ArgName("players")->Arg(0)->Arg(100000)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
