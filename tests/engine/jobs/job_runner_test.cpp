/*
 * Exercises a pool that runs jobs on worker threads and hands each job's continuation to a queue,
 * where it runs when the test thread drains. The tests play the part of the frame loop: they
 * submit work, wait by polling, and drain to let continuations run. Two ways of waiting matter
 * here: one drains while it waits, the other leaves continuations queued so a test can act between
 * the end of a job and its drain. Promises hold jobs at known points where the order of events
 * matters.
 */
#include "engine/jobs/job_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/base/log.h"

namespace eng {
namespace {

using namespace std::chrono_literals;

// Drains `queue` like a frame loop until `done` holds; false after a generous safety limit.
template <typename Pred>
bool pumpUntil(MainQueue& queue, Pred done) {
  // The predicate is tested before each drain, so a condition that already holds returns true
  // without running any task.
  auto limit = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    queue.drain();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Waits for the jobs without draining, so the continuations stay in the queue for the caller to
// run or cancel.
bool waitIdle(const JobRunner& runner) {
  auto limit = std::chrono::steady_clock::now() + 10s;
  while (runner.pending() != 0) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(JobRunner, JobRunsOnAWorkerAndContinuationOnTheDrainingThread) {
  MainQueue queue;
  JobRunner runner(queue);
  std::thread::id jobThread, thenThread;
  bool done = false;
  runner.run([&] { jobThread = std::this_thread::get_id(); },
             [&] {
               thenThread = std::this_thread::get_id();
               done = true;
             });
  ASSERT_TRUE(pumpUntil(queue, [&] { return done; }));
  EXPECT_NE(jobThread, std::this_thread::get_id());
  EXPECT_EQ(thenThread, std::this_thread::get_id());
}

TEST(JobRunner, ContinuationWaitsForTheNextDrain) {
  MainQueue queue;
  JobRunner runner(queue);
  bool done = false;
  runner.run([] {}, [&] { done = true; });
  ASSERT_TRUE(waitIdle(runner));
  EXPECT_FALSE(done);
  // Exactly one task must be here already, so a job may leave the pending count only after its
  // continuation is posted.
  EXPECT_EQ(queue.drain(), 1u);
  EXPECT_TRUE(done);
}

TEST(JobRunner, ComputeHandsAMoveOnlyResultToTheContinuation) {
  MainQueue queue;
  JobRunner runner(queue);
  int got = 0;
  // A unique_ptr cannot be copied, so the result has to be moved all the way from worker to
  // continuation.
  runner.compute([] { return std::make_unique<int>(42); },
                 [&](std::unique_ptr<int> v) { got = *v; });
  ASSERT_TRUE(pumpUntil(queue, [&] { return got != 0; }));
  EXPECT_EQ(got, 42);
}

TEST(JobRunner, JobsOnOneWorkerRunInSubmissionOrder) {
  MainQueue queue;
  JobRunner runner(queue, 1);
  std::vector<int> jobOrder;  // one worker: only it writes
  std::vector<int> thenOrder;
  for (int i = 0; i < 50; ++i) {
    runner.run([&jobOrder, i] { jobOrder.push_back(i); }, [&thenOrder, i] { thenOrder.push_back(i); });
  }
  // Once all 50 continuations have run, all jobs have ended, so jobOrder can be read without a
  // lock.
  ASSERT_TRUE(pumpUntil(queue, [&] { return thenOrder.size() == 50; }));
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(jobOrder[i], i);
    EXPECT_EQ(thenOrder[i], i);
  }
}

TEST(JobRunner, TwoWorkersRunJobsAtTheSameTime) {
  MainQueue queue;
  JobRunner runner(queue, 2);
  // With a single worker the second job could not start until the first gave up after 5 seconds,
  // leaving sawSecond false. That wait is shorter than the 10 seconds of waitIdle.
  std::promise<void> secondRunning;
  auto signal = secondRunning.get_future();
  std::atomic<bool> sawSecond{false};
  // The first job can only see the second one run if both are on the pool at once.
  runner.run([&] { sawSecond = signal.wait_for(5s) == std::future_status::ready; });
  runner.run([&] { secondRunning.set_value(); });
  ASSERT_TRUE(waitIdle(runner));
  EXPECT_TRUE(sawSecond.load());
}

TEST(JobRunner, DeadOwnerSkipsTheContinuation) {
  struct Case {
    const char* name;
    bool endBeforeJobFinishes;
  };
  for (Case c : {Case{"owner dies while the job runs", true},
                 Case{"owner dies after the job, before the drain", false}}) {
    SCOPED_TRACE(c.name);
    MainQueue queue;
    JobRunner runner(queue);
    Lifetime owner;
    std::promise<void> release;
    auto gate = release.get_future().share();
    bool jobRan = false, thenRan = false;
    runner.run([&, gate] {
      gate.wait();
      jobRan = true;
    }, [&] { thenRan = true; }, owner.watch());
    // The job is still held at the gate or not yet started, so the owner is gone before there is a
    // continuation to post.
    if (c.endBeforeJobFinishes) owner.end();
    release.set_value();
    ASSERT_TRUE(waitIdle(runner));
    // The job is finished but nothing has drained, so the owner must be checked when the
    // continuation's turn comes, not just when the job ends.
    if (!c.endBeforeJobFinishes) owner.end();
    queue.drain();
    EXPECT_TRUE(jobRan);
    EXPECT_FALSE(thenRan);
  }
}

TEST(JobRunner, LiveOwnerGetsItsContinuation) {
  MainQueue queue;
  JobRunner runner(queue);
  Lifetime owner;
  bool thenRan = false;
  runner.run([] {}, [&] { thenRan = true; }, owner.watch());
  ASSERT_TRUE(pumpUntil(queue, [&] { return thenRan; }));
}

TEST(JobRunner, ThrowingJobIsLoggedAndGetsNoContinuation) {
  LogCapture logs;
  MainQueue queue;
  JobRunner runner(queue);
  bool thenRan = false, laterRan = false;
  // An exception that left a thread's function would end the process, so the runner has to catch
  // it; its text must reach the log.
  runner.run([] { throw std::runtime_error("disk full"); }, [&] { thenRan = true; });
  runner.run([] {}, [&] { laterRan = true; });
  ASSERT_TRUE(pumpUntil(queue, [&] { return laterRan; }));
  EXPECT_FALSE(thenRan);
  EXPECT_TRUE(logs.contains("disk full"));
}

TEST(JobRunner, ShutdownDropsJobsNotStartedAndFinishesTheRunningOne) {
  MainQueue queue;
  JobRunner runner(queue, 1);
  std::promise<void> startedP, releaseP;
  auto started = startedP.get_future();
  auto release = releaseP.get_future().share();
  bool firstThen = false;
  runner.run([&, release] {
    startedP.set_value();
    release.wait();
  }, [&] { firstThen = true; });
  // Without this wait, shutdown could find the first job still queued and drop it too.
  started.wait();

  auto token = std::make_shared<int>(0);  // shared by every dropped job's captures
  std::atomic<int> droppedRan{0};
  for (int i = 0; i < 100; ++i) {
    runner.run([token, &droppedRan] { ++droppedRan; }, [token] {});
  }
  // One reference is the local token, and each of the 100 queued jobs holds two: 1 + 100 * 2 =
  // 201.
  EXPECT_EQ(token.use_count(), 201);

  // Shutdown blocks until the running job ends, and that job waits for this thread to release it,
  // so the call needs a thread of its own.
  std::thread stopper([&] { runner.shutdown(); });
  // Shutdown drops the queue at once, then waits for the running job.
  auto limit = std::chrono::steady_clock::now() + 10s;
  while (runner.pending() != 1 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(1ms);
  }
  releaseP.set_value();
  stopper.join();

  EXPECT_EQ(droppedRan.load(), 0);
  EXPECT_EQ(token.use_count(), 1) << "dropped jobs must release what they captured";
  EXPECT_EQ(queue.drain(), 1u);
  EXPECT_TRUE(firstThen);

  bool lateRan = false;
  // After shutdown a new job is dropped along with its continuation, and a second shutdown must
  // return.
  runner.run([&] { lateRan = true; }, [&] { lateRan = true; });
  runner.shutdown();
  queue.drain();
  EXPECT_FALSE(lateRan);
}

TEST(JobRunner, DestroyingWithQueuedWorkDoesNotHang) {
  MainQueue queue;
  std::atomic<int> ran{0};
  {
    // The inner scope destroys the runner while the queue and counter, which its jobs use, are
    // still alive.
    JobRunner runner(queue, 2);
    for (int i = 0; i < 1000; ++i) {
      runner.run([&ran] {
        ++ran;
        std::this_thread::sleep_for(100us);
      }, [] {});
    }
  }
  queue.drain();  // continuations of the jobs that did finish are still safe to run
}

}  // namespace
}  // namespace eng
