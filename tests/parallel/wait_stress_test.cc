// The waits between threads, run many times where a lost wake-up would
// show: a change made at the very moment its sleeper takes its last look,
// threads held back (items that sleep or yield), more threads than cores.
// A watchdog turns a wait that is never woken into a failure that names the
// test, in place of a hang. The runs are sized for the emulated and
// sanitized builds too, where every step is many times slower.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "parallel/pipeline.h"
#include "parallel/wait_word.h"
#include "parallel/worker_pool.h"
#include "posix/process_signals.h"
#include "support/watchdog.h"

namespace qz {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// The ending signals, held back by the threads started here as by those of
// a program.
ProcessSignals endingSignals;

constexpr seconds kNoProgressLimit{60};

// More threads than the machine has cores, so that the system holds some
// back while others wait on them.
int moreThreadsThanCores() { return static_cast<int>(std::clamp(2 * std::thread::hardware_concurrency(), 4u, 32u)); }

// A changer and a sleeper released together, round after round, so that
// the change and the sleeper's last look fall within a few instructions of
// each other: the change to the word itself (store), or to another word
// with the bell rung after it (ring), the case of the pool's seats and of
// a round's stretches.
TEST(WaitStress, AChangeAsItsSleeperLooksWakesIt) {
  for (const bool bell : {true, false}) {
    SCOPED_TRACE(bell ? "a bell rung after a change elsewhere" : "the word stored");
    constexpr std::uint32_t kRounds = 30000;
    WaitWord word;
    std::atomic<std::uint32_t> elsewhere{0}, start{0}, done{0};
    Watchdog watchdog(bell ? "a bell's sleeper" : "a word's sleeper", kNoProgressLimit);
    // The changer's own waits spin, so that it changes within a few
    // instructions of the release, then yield, so that a sleeper the
    // system has taken off its core gets it back (more threads than cores
    // under qemu).
    auto reach = [](const std::atomic<std::uint32_t>& at, std::uint32_t r) {
      for (unsigned i = 0; at.load(std::memory_order_acquire) != r; ++i) {
        if (i < 1000) {
          spinPause();
        } else {
          std::this_thread::yield();
        }
      }
    };
    std::thread changer([&] {
      for (std::uint32_t r = 1; r <= kRounds; ++r) {
        reach(start, r);
        if (bell) {
          elsewhere.store(r, std::memory_order_seq_cst);
          word.ring();
        } else {
          word.store(r);
        }
        reach(done, r);
      }
    });
    for (std::uint32_t r = 1; r <= kRounds; ++r) {
      start.store(r, std::memory_order_release);
      if (bell) {
        word.await([&](std::uint32_t) { return elsewhere.load(std::memory_order_seq_cst) == r; }, nanoseconds(0));
      } else {
        word.await([r](std::uint32_t v) { return v == r; }, nanoseconds(0));
      }
      done.store(r, std::memory_order_release);
      watchdog.progress();
    }
    changer.join();
  }
}

// Many small jobs on more threads than cores, some items sleeping or
// yielding as a thread that the system holds back would: every item of
// every job runs once, and every job ends.
TEST(WaitStress, PoolJobsWithThreadsHeldBack) {
  const int threads = moreThreadsThanCores();
  WorkerPool pool(threads, endingSignals);
  Watchdog watchdog("the worker pool's jobs", kNoProgressLimit);
  constexpr int kJobs = 3000;
  std::vector<std::atomic<int>> runs(64);
  for (int job = 0; job < kJobs; ++job) {
    const auto items = static_cast<std::size_t>(1 + job % 63);
    const int workers = 2 + job % (threads - 1);
    for (std::size_t i = 0; i < items; ++i) runs[i].store(0, std::memory_order_relaxed);
    auto item = [&](std::size_t i, int) {
      if ((i + static_cast<std::size_t>(job)) % 17 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (i % 5 == 0) std::this_thread::yield();
      runs[i].fetch_add(1, std::memory_order_relaxed);
    };
    pool.run(workers, items, item);
    for (std::size_t i = 0; i < items; ++i) ASSERT_EQ(runs[i].load(), 1) << "job " << job << ", item " << i;
    watchdog.progress();
  }
}

// A stretch of items in which each waits for the one before it, as a
// round's stretches do, with the item before held back now and then: the
// wait on a bell ends with the pass, however late, and the pool's job too.
TEST(WaitStress, ItemsThatWaitOnTheOneBeforeThem) {
  const int threads = moreThreadsThanCores();
  WorkerPool pool(threads, endingSignals);
  Watchdog watchdog("items waiting on the item before", kNoProgressLimit);
  constexpr std::size_t kItems = 48;
  struct alignas(64) Mark {
    std::atomic<std::uint32_t> passed{0};
    WaitWord bell;
  };
  std::vector<Mark> marks(kItems);
  for (std::uint32_t round = 1; round <= 600; ++round) {
    auto item = [&](std::size_t i, int) {
      if (i > 0) {
        marks[i - 1].bell.await(
            [&](std::uint32_t) { return marks[i - 1].passed.load(std::memory_order_seq_cst) == round; },
            round % 3 == 0 ? nanoseconds(0) : nanoseconds(20000));
      }
      if ((i + round) % 11 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
      marks[i].passed.store(round, std::memory_order_seq_cst);
      marks[i].bell.ring();
    };
    pool.run(threads, kItems, item);
    for (std::size_t i = 0; i < kItems; ++i) ASSERT_EQ(marks[i].passed.load(), round) << "item " << i;
    watchdog.progress();
  }
}

// The pipeline's slots, each stage held back in turn: every buffer passes
// once, and every run ends.
TEST(WaitStress, PipelineStagesHeldBack) {
  Watchdog watchdog("the pipeline's slots", kNoProgressLimit);
  for (int run = 0; run < 300; ++run) {
    const bool one = run % 2 == 1;
    Pipeline pipeline({.slots = 1 + run % 3, .threads = true, .oneInputOutputThread = one}, endingSignals);
    const std::size_t buffers = 1 + static_cast<std::size_t>(run % 23);
    std::size_t written = 0;
    auto holdBack = [run](std::size_t n, int stage) {
      if ((n + static_cast<std::size_t>(run)) % 3 == static_cast<std::size_t>(stage)) std::this_thread::yield();
      if ((n + static_cast<std::size_t>(run)) % 13 == static_cast<std::size_t>(stage)) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    };
    auto read = [&](std::size_t n, int) {
      holdBack(n, 0);
      return n + 1 == buffers;
    };
    auto transform = [&](std::size_t n, int) { holdBack(n, 1); };
    auto write = [&](std::size_t n, int) {
      holdBack(n, 2);
      EXPECT_EQ(n, written);
      ++written;
    };
    auto early = [] {};
    pipeline.run(read, transform, write, early);
    ASSERT_EQ(written, buffers) << "run " << run;
    watchdog.progress();
  }
}

}  // namespace
}  // namespace qz
