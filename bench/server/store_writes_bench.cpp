// The game server's one serial part: the writer's transaction. Each write is what a signed
// harvest stores (the player's state, two ledger rows, the answer kept for a resend), players
// taking turns as the connections of the writes benchmark do, a batch of them per commit, while
// other connections look up tokens and answers as the server's workers do. Measured in the
// writer's CPU time, so a machine busy with other work does not move it.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/core/store.h"

namespace {

double threadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Args: players, writes per commit, pages in the log that make it due for a checkpoint (the
// server's 16000, against 4000 and SQLite's own 1000), reading connections beside the writer.
// Items: writes, per second of the writer's CPU time; the checkpoints' CPU time per write apart.
void BM_WriterTransaction(benchmark::State& state) {
  auto dir = std::filesystem::temp_directory_path() / ("farm-bench-writer-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  int players = int(state.range(0)), batch = int(state.range(1)), due = int(state.range(2));
  int readers = int(state.range(3));
  {
    auto opened = farm::server::Store::open((dir / "bench.db").string());
    if (!opened) return state.SkipWithError(opened.error().message.c_str());
    farm::server::Store& store = **opened;
    // Sizes of a player's state and of a harvest's answer as the server writes them.
    std::string player_state(1400, 's');
    const std::string body(700, 'b');
    std::vector<std::string> ids;
    for (int i = 0; i < players; ++i) ids.push_back(std::to_string(100001 + i));
    bool ok = bool(store.begin());
    for (const std::string& id : ids) ok = ok && store.putPlayer(id, "u" + id, "", player_state);
    ok = ok && store.commit();
    if (!ok) return state.SkipWithError("cannot fill the store");
    // As in the server, the log is copied into the file by another connection (here between
    // measured commits), never by the writer's commits.
    auto checkpointer = farm::server::Store::open((dir / "bench.db").string());
    if (!checkpointer) return state.SkipWithError(checkpointer.error().message.c_str());
    int log_pages = 0, frames = 0;
    store.checkpointElsewhere([&](int pages) {
      frames += pages > log_pages ? pages - log_pages : pages;
      log_pages = pages;
    });
    // Each reader looks up what a request's worker does before it writes: the login token, then
    // whether the request was answered before (it never was).
    std::atomic<bool> stop{false};
    std::vector<std::thread> lookups;
    for (int r = 0; r < readers; ++r)
      lookups.emplace_back([&, r] {
        auto reader = farm::server::Store::join((dir / "bench.db").string());
        if (!reader) return;
        for (int64_t k = r; !stop; ++k) {
          const std::string& id = ids[size_t(k % players)];
          (void)(*reader)->token("token" + id);
          (void)(*reader)->answer(id, "land/claim", "unseen" + std::to_string(k), 0);
        }
      });
    int64_t n = 0, at = 1700000000, commits = 0;
    double checkpoint_s = 0;
    for (auto _ : state) {
      if (log_pages >= due) {
        state.PauseTiming();
        double t0 = threadCpuSeconds();
        (void)(*checkpointer)->checkpoint();
        checkpoint_s += threadCpuSeconds() - t0;
        state.ResumeTiming();
      }
      ok = bool(store.begin());
      for (int i = 0; ok && i < batch; ++i, ++n) {
        const std::string& id = ids[size_t(n % players)];
        std::string request = std::to_string(n) + std::string(32, 'r');  // a signature's length
        // The state changes with every write, as a harvest's does: SQLite leaves a page alone
        // when an update would not change it, which would hide the players' pages.
        player_state.replace(0, 20, std::to_string(1000000000000000000 + n));
        ok = store.putPlayer(id, "u" + id, "", player_state) &&
             store.addLedger(id, at, "land/claim", "land", 60, n, request) &&
             store.addLedger(id, at, "land/claim", "grow", 30, n, request) &&
             store.putAnswer(id, "land/claim", request, at, body, at - 3600, 32);
      }
      ok = ok && store.commit();
      if (!ok) {
        state.SkipWithError("write failed");
        break;
      }
      ++at;
      ++commits;
    }
    stop = true;
    for (std::thread& t : lookups) t.join();
    if (!ok) return;
    state.SetItemsProcessed(n);
    state.counters["pages_per_commit"] = double(frames) / double(std::max<int64_t>(commits, 1));
    state.counters["checkpoint_us_per_write"] = checkpoint_s * 1e6 / double(std::max<int64_t>(n, 1));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriterTransaction)
    ->ArgNames({"players", "batch", "log_pages", "readers"})
    ->Args({32, 1, 16000, 0})
    ->Args({32, 8, 16000, 0})
    ->Args({32, 8, 4000, 0})
    ->Args({32, 8, 1000, 0})
    ->Args({1000, 8, 16000, 0})
    ->Args({32, 8, 16000, 8})
    ->MinTime(1.0);

}  // namespace
