/*
 * Collects tasks under a mutex and runs them in batches, with an atomic copy of the queue's length
 * that lets an idle drain return without locking.
 */
#include "engine/jobs/main_queue.h"

#include <utility>

namespace eng {

void MainQueue::post(Task task) {
  if (!task) return;
  std::lock_guard lock(mutex_);
  pending_.push_back(std::move(task));
  count_.store(pending_.size(), std::memory_order_release);
}

size_t MainQueue::drain() {
  // Most frames have nothing queued; skip the lock then.
  if (count_.load(std::memory_order_acquire) == 0) return 0;
  std::vector<Task> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(pending_);
    count_.store(0, std::memory_order_release);
  }
  // Runs unlocked, so a task may call post() without deadlock.
  for (Task& task : batch) task();
  return batch.size();
}

size_t MainQueue::size() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

}  // namespace eng
