#include "parallel/worker_pool.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "parallel/thread_plan.h"
#include "parallel/tuning.h"
#include "platform/ending_signals.h"

namespace qz {

namespace {

constexpr std::uint32_t kJobStep = 1024;  // threads per job, at most kJobStep - 1
static_assert(kMostPoolThreads < static_cast<int>(kJobStep));
// Job numbers wrap in 22 bits, so that posted_ holds one with its threads.
constexpr std::uint32_t kJobMask = (std::uint32_t{1} << 22) - 1;
// claim_: job number (22 bits), item count (20 bits), next item (20 bits).
constexpr int kItemBits = 20;
constexpr std::uint64_t kItemMask = (std::uint64_t{1} << kItemBits) - 1;

// The tree of the wake-ups: the caller, whose own work waits for each
// wake-up it makes, wakes thread 1 alone; thread w from 1 on wakes the
// kWakeFanOut threads after it in the tree. A wider tree wakes the last
// thread sooner, a narrower one costs each waker less.
constexpr int kWakeFanOut = 3;
constexpr std::pair<int, int> wokenBy(int worker) {
  if (worker == 0) return {1, 2};
  return {kWakeFanOut * (worker - 1) + 2, kWakeFanOut * worker + 2};
}

constexpr std::uint64_t claimWord(std::uint32_t job, std::uint64_t items, std::uint64_t next) {
  return (std::uint64_t{job} << (2 * kItemBits)) | (items << kItemBits) | next;
}

}  // namespace

// A thread's bell, on a cache line of its own.
struct alignas(64) WorkerPool::Seat {
  WaitWord bell;
};

WorkerPool::WorkerPool(int threads, EndingSignals& signals)
    : size_(poolThreads(threads)), signals_(signals), seats_(std::make_unique<Seat[]>(static_cast<std::size_t>(size_))) {}

WorkerPool::~WorkerPool() {
  if (threads_.empty()) return;
  posted_.store(((jobs_ + 1) & kJobMask) * kJobStep, std::memory_order_seq_cst);
  for (std::size_t w = 1; w <= threads_.size(); ++w) seats_[w].bell.ring();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::startThreads(int threads) {
  threads = std::min(threads, size_);
  if (static_cast<int>(threads_.size()) + 1 >= threads) return;
  threads_.reserve(static_cast<std::size_t>(size_ - 1));
  const EndingSignals::Hold hold(signals_);  // inherited by the workers for good
  // A new thread has seen the jobs so far: it waits for the next one.
  const std::uint32_t seen = posted_.load();
  try {
    for (int w = static_cast<int>(threads_.size()) + 1; w < threads; ++w) {
      threads_.emplace_back([this, w, seen] { loop(w, seen); });
    }
  } catch (const std::system_error&) {
    // The system gives no more threads: work with those it gave.
    size_ = static_cast<int>(threads_.size()) + 1;
  }
}

void WorkerPool::loop(int worker, std::uint32_t seen) {
  WaitWord& bell = seats_[static_cast<std::size_t>(worker)].bell;
  auto posted = [&](std::uint32_t p) { return p != seen; };
  for (;;) {
    std::uint32_t p = 0;
    if (!spinUntil(posted_, posted, kPoolSpinTime, p)) {
      bell.await(
          [&](std::uint32_t) {
            p = posted_.load(std::memory_order_seq_cst);
            return p != seen;
          },
          std::chrono::nanoseconds(0));
    }
    seen = p;
    const auto workers = static_cast<int>(seen % kJobStep);
    if (workers == 0) return;
    if (worker >= workers) continue;
    wakeAfter(worker, workers, seen / kJobStep);
    work(seen / kJobStep, worker);
  }
}

void WorkerPool::wakeAfter(int worker, int workers, std::uint32_t job) {
  const auto [first, end] = wokenBy(worker);
  for (int next = first; next < end && next < workers; ++next) {
    if (!itemsLeft(job)) return;
    seats_[static_cast<std::size_t>(next)].bell.ring();
  }
}

bool WorkerPool::itemsLeft(std::uint32_t job) const {
  const std::uint64_t c = claim_.load(std::memory_order_acquire);
  return (c >> (2 * kItemBits)) == job && (c & kItemMask) < ((c >> kItemBits) & kItemMask);
}

void WorkerPool::work(std::uint32_t job, int worker) {
  std::uint64_t c = claim_.load(std::memory_order_acquire);
  for (;;) {
    if ((c >> (2 * kItemBits)) != job) return;
    const std::uint64_t items = (c >> kItemBits) & kItemMask;
    const std::uint64_t next = c & kItemMask;
    if (next >= items) return;
    if (!claim_.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
    job_(context_, static_cast<std::size_t>(next), worker);
    done_.add(1);
    c = claim_.load(std::memory_order_acquire);
  }
}

void WorkerPool::run(int workers, std::size_t items, Job job, void* context) {
  if (items == 0) return;
  workers = std::clamp(workers, 1, size_);
  if (workers > 1 && items > 1 && items <= kItemMask) {
    startThreads(workers);
    workers = std::min(workers, size_);  // fewer where the system gave fewer
  }
  if (workers == 1 || items == 1 || items > kItemMask) {
    for (std::size_t i = 0; i < items; ++i) job(context, i, 0);
    return;
  }
  jobs_ = (jobs_ + 1) & kJobMask;
  job_ = job;
  context_ = context;
  done_.reset(0);
  claim_.store(claimWord(jobs_, items, 0), std::memory_order_release);
  posted_.store(jobs_ * kJobStep + static_cast<std::uint32_t>(workers), std::memory_order_seq_cst);
  wakeAfter(0, workers, jobs_);
  work(jobs_, 0);
  const auto all = static_cast<std::uint32_t>(items);
  done_.await([all](std::uint32_t d) { return d == all; }, kPoolSpinTime);
}

}  // namespace qz
