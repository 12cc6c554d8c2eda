#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace eng {

// Work handed to the main thread. Any thread may post; the main thread drains once per frame.
class MainQueue {
 public:
  using Task = std::function<void()>;

  void post(Task task);

  // Runs, in posting order, the tasks queued before the call. A task posted while draining
  // (by another thread or by a task being run) waits for the next drain, so a task that
  // re-posts itself runs once per frame rather than looping forever. Returns the count run.
  size_t drain();

  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Task> pending_;
  std::atomic<size_t> count_{0};
};

}  // namespace eng
