#include "engine/jobs/job_runner.h"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/base/log.h"

namespace eng {

JobRunner::JobRunner(MainQueue& main, int workers) : main_(main) {
#ifdef __EMSCRIPTEN__
  // The page has no threads: each job runs on the main thread in a later frame's drain (see
  // run()), so a burst of jobs is spread over frames instead of blocking one.
  (void)workers;
  return;
#endif
  int n = std::clamp(workers, 1, 2);
  workers_.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) workers_.emplace_back([this] { workerLoop(); });
}

JobRunner::~JobRunner() { shutdown(); }

void JobRunner::run(std::function<void()> job, std::function<void()> then, LifeWatch owner) {
  if (!job) return;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back({std::move(job), std::move(then), std::move(owner)});
  }
#ifdef __EMSCRIPTEN__
  main_.post([this] { runOneOnMain(); });
#else
  wake_.notify_one();
#endif
}

void JobRunner::runOneOnMain() {
  Job job;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return;  // dropped by shutdown()
    job = std::move(queue_.front());
    queue_.pop_front();
  }
  finish(job);
}

size_t JobRunner::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size() + running_;
}

void JobRunner::shutdown() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  for (std::thread& t : workers_) {
    if (t.joinable()) t.join();
  }
  workers_.clear();
  // `dropped` is destroyed here, on the calling thread, outside the lock: destroying captures
  // may run arbitrary code.
}

void JobRunner::workerLoop() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping
      job = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
    }
    finish(job);
    std::lock_guard lock(mutex_);
    --running_;
  }
}

void JobRunner::finish(Job& job) {
  bool finished = false;
  try {
    job.work();
    finished = true;
  } catch (const std::exception& e) {
    log::error(std::string("background job failed: ") + e.what());
  } catch (...) {
    log::error("background job failed with a non-standard exception");
  }
  job.work = nullptr;
  if (finished && job.then) {
    main_.post([then = std::move(job.then), owner = std::move(job.owner)] {
      if (owner.alive()) then();
    });
  }
}

}  // namespace eng
