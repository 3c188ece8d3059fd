// The worker pool: every item of a job runs once, one at a time on a thread,
// and one job's writes are seen by the next.

#include "parallel/worker_pool.h"

#include "parallel/helper_threads.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "posix/process_signals.h"
#include "posix/signals.h"
#include "support/signal_table.h"

namespace qz {
namespace {

// The ending signals, held back by the threads started here as by those of
// a program.
ProcessSignals endingSignals;

TEST(WorkerPool, EachItemOfEachJobRunsOnce) {
  WorkerPool pool(5, endingSignals);
  for (const int workers : {5, 1, 3, 5, 2, 7, 0}) {
    for (const std::size_t items : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{5}, std::size_t{97}}) {
      std::vector<std::atomic<int>> runs(items);
      std::atomic<int> badWorker{0};
      auto job = [&](std::size_t item, int w) {
        runs[item].fetch_add(1);
        if (w < 0 || w >= std::max(1, std::min(workers, 5))) badWorker.fetch_add(1);
      };
      pool.run(workers, items, job);
      for (std::size_t i = 0; i < items; ++i) EXPECT_EQ(runs[i].load(), 1) << workers << " threads, item " << i;
      EXPECT_EQ(badWorker.load(), 0);
    }
  }
}

bool endingSignalsHeld() {
  sigset_t mask;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  for (const int signo : testing::endingSignalTable()) {
    if (!::sigismember(&mask, signo)) return false;
  }
  return true;
}

// An interrupt must reach the thread that may hold it back while it replaces
// a key file, never a worker that would end the program halfway.
TEST(WorkerPool, WorkersNeverTakeAnEndingSignal) {
  ASSERT_FALSE(endingSignalsHeld());
  WorkerPool pool(4, endingSignals);
  std::atomic<int> workerItems{0}, unheld{0};
  auto job = [&](std::size_t, int w) {
    if (w == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // let the workers take items
      return;
    }
    workerItems.fetch_add(1);
    if (!endingSignalsHeld()) unheld.fetch_add(1);
  };
  pool.run(4, 64, job);
  EXPECT_GT(workerItems.load(), 0);
  EXPECT_EQ(unheld.load(), 0);
  EXPECT_FALSE(endingSignalsHeld()) << "the calling thread takes them as before";

  HelperThreads helpers(endingSignals);
  std::atomic<int> helperHeld{-1};
  ASSERT_TRUE(helpers.start([&] { helperHeld = endingSignalsHeld() ? 1 : 0; }));
  helpers.stopAll();
  EXPECT_EQ(helperHeld.load(), 1);
  EXPECT_FALSE(endingSignalsHeld());
}

// Each job reads what every item wrote in the job before it.
TEST(WorkerPool, JobsFollowOneAnotherInOrder) {
  WorkerPool pool(4, endingSignals);
  std::vector<long> value(16, 0);
  for (long round = 1; round <= 2000; ++round) {
    auto check = [&](std::size_t, int) {
      long before = 0;
      for (const long v : value) before += v;
      EXPECT_EQ(before, 16 * (round - 1));
    };
    pool.run(4, 8, check);
    auto write = [&](std::size_t item, int) { value[item] = round; };
    pool.run(4, value.size(), write);
  }
}

// Per-thread scratch: items on one thread never overlap.
TEST(WorkerPool, AThreadRunsOneItemAtATime) {
  WorkerPool pool(6, endingSignals);
  std::vector<std::atomic<int>> busy(6);
  std::atomic<int> overlaps{0};
  auto job = [&](std::size_t, int w) {
    if (busy[static_cast<std::size_t>(w)].fetch_add(1) != 0) overlaps.fetch_add(1);
    std::this_thread::yield();
    busy[static_cast<std::size_t>(w)].fetch_sub(1);
  };
  for (int i = 0; i < 200; ++i) pool.run(6, 50, job);
  EXPECT_EQ(overlaps.load(), 0);
}

// Threads start as jobs ask for them, never more than the largest job
// asked for: a job that fits one thread starts none.
TEST(WorkerPool, StartsOnlyTheThreadsAJobAsksFor) {
  WorkerPool pool(8, endingSignals);
  auto nothing = [](std::size_t, int) {};
  const struct {
    int workers;
    std::size_t items;
    int started;  // threads beside the caller's, after the job
  } jobs[] = {{8, 1, 0}, {1, 50, 0}, {3, 50, 2}, {2, 50, 2}, {6, 50, 5}, {4, 50, 5}, {20, 50, 7}};
  for (const auto& j : jobs) {
    pool.run(j.workers, j.items, nothing);
    EXPECT_EQ(pool.threadsStarted(), j.started) << j.workers << " threads, " << j.items << " items";
  }
  WorkerPool early(6, endingSignals);
  early.startThreads(4);
  EXPECT_EQ(early.threadsStarted(), 3);
  early.startThreads();
  EXPECT_EQ(early.threadsStarted(), 5);
}

// Threads that have slept since the last job (the pause between jobs far
// longer than any spin) all wake for the next: the poster wakes one, and
// the wake-ups are handed on. A job for fewer threads than have started
// takes only those it asks for.
TEST(WorkerPool, SleepingThreadsAllWakeForTheNextJob) {
  constexpr int kThreads = 6;
  WorkerPool pool(kThreads, endingSignals);
  for (int round = 0; round < 4; ++round) {
    for (const int workers : {kThreads, 3}) {
      SCOPED_TRACE(std::to_string(workers) + " threads, round " + std::to_string(round));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      std::vector<std::atomic<int>> ran(kThreads);
      // Items long enough that each woken thread still finds some.
      auto job = [&](std::size_t, int w) {
        ran[static_cast<std::size_t>(w)].fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      };
      pool.run(workers, 16 * static_cast<std::size_t>(kThreads), job);
      for (int w = 0; w < kThreads; ++w) {
        if (w < workers) {
          EXPECT_GT(ran[static_cast<std::size_t>(w)].load(), 0) << "thread " << w << " took no item";
        } else {
          EXPECT_EQ(ran[static_cast<std::size_t>(w)].load(), 0) << "thread " << w << " was not asked for";
        }
      }
    }
  }
}

TEST(WorkerPool, OneThreadRunsOnTheCaller) {
  WorkerPool pool(1, endingSignals);
  EXPECT_EQ(pool.size(), 1);
  const auto caller = std::this_thread::get_id();
  int runs = 0;
  auto job = [&](std::size_t, int w) {
    ++runs;
    EXPECT_EQ(w, 0);
    EXPECT_EQ(std::this_thread::get_id(), caller);
  };
  pool.run(8, 3, job);
  EXPECT_EQ(runs, 3);
}

}  // namespace
}  // namespace qz
