/*
 * Checks a queue that takes tasks from any thread and runs them on the thread that drains it. A
 * drain runs the batch present when it starts and returns how many tasks ran; tasks posted
 * meanwhile wait for the next drain. The tests rely on that count to know when all the work is
 * done.
 */
#include "engine/jobs/main_queue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace eng {
namespace {

TEST(MainQueue, PostsFromSeveralThreadsKeepEachThreadsOrder) {
  MainQueue queue;
  constexpr int kThreads = 4;
  constexpr int kPerThread = 2000;
  std::vector<std::vector<int>> seen(kThreads);  // written only by the draining thread
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&queue, &seen, t] {
      for (int i = 0; i < kPerThread; ++i) queue.post([&seen, t, i] { seen[t].push_back(i); });
    });
  }
  size_t ran = 0;
  // Drain while the posters run, so batches interleave with posting.
  while (ran < size_t{kThreads} * kPerThread) ran += queue.drain();
  for (std::thread& p : posters) p.join();

  // The loop has counted all 4 * 2000 = 8000 tasks, so a further one would mean a task ran twice
  // or was miscounted.
  EXPECT_EQ(queue.drain(), 0u);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), size_t{kPerThread}) << "thread " << t;
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

TEST(MainQueue, TaskPostedWhileDrainingRunsOnTheNextDrain) {
  MainQueue queue;
  std::vector<std::string> log;
  queue.post([&] {
    log.push_back("first");
    queue.post([&] { log.push_back("posted by first"); });
  });
  queue.post([&] { log.push_back("second"); });

  EXPECT_EQ(queue.drain(), 2u);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(queue.size(), 1u);

  EXPECT_EQ(queue.drain(), 1u);
  EXPECT_EQ(log.back(), "posted by first");
  EXPECT_EQ(queue.drain(), 0u);
}

TEST(MainQueue, SelfRepostingTaskRunsOncePerDrain) {
  MainQueue queue;
  int runs = 0;
  std::function<void()> tick = [&] {
    ++runs;
    // A drain that ran until the queue was empty would never return here, since each run posts
    // another.
    queue.post(tick);
  };
  queue.post(tick);
  for (int frame = 1; frame <= 3; ++frame) {
    queue.drain();
    EXPECT_EQ(runs, frame);
  }
}

TEST(MainQueue, EmptyTaskIsIgnored) {
  MainQueue queue;
  // An empty std::function throws when called, so it is dropped at post and never counted.
  queue.post({});
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_EQ(queue.drain(), 0u);
}

}  // namespace
}  // namespace eng
