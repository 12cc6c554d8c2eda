#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/lifetime.h"
#include "engine/jobs/main_queue.h"

namespace eng {

// Runs jobs on a small worker pool and hands each continuation to the main thread through
// `main`, which must outlive the runner. Jobs start in the order they were submitted; with
// two workers they may finish in any order.
class JobRunner {
 public:
  explicit JobRunner(MainQueue& main, int workers = 1);  // clamped to 1..2
  ~JobRunner();  // shutdown()
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // `job` runs on a worker. `then` (may be empty) is posted to the main queue when the job
  // returns and is skipped at drain time if `owner` has died by then. A job that throws is
  // logged and gets no continuation.
  void run(std::function<void()> job, std::function<void()> then = {}, LifeWatch owner = {});

  // As run(), with the job's result handed to `then` on the main thread.
  template <typename Job, typename Then>
  void compute(Job job, Then then, LifeWatch owner = {}) {
    using R = std::invoke_result_t<Job&>;
    auto result = std::make_shared<std::optional<R>>();
    run([job = std::move(job), result]() mutable { result->emplace(job()); },
        [then = std::move(then), result]() mutable { then(std::move(**result)); }, owner);
  }

  // Jobs submitted and not yet finished (queued or running).
  size_t pending() const;

  // Drops the jobs not yet started, lets running ones finish (their continuations are still
  // posted) and joins the workers. Later run() calls are ignored. Safe to call twice.
  void shutdown();

 private:
  struct Job {
    std::function<void()> work;
    std::function<void()> then;
    LifeWatch owner;
  };
  void workerLoop();
  // The job's work, then its continuation posted to the main queue.
  void finish(Job& job);
  void runOneOnMain();  // the browser build's stand-in for a worker

  MainQueue& main_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace eng
