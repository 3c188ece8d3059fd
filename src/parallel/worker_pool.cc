#include "parallel/worker_pool.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "parallel/thread_plan.h"
#include "parallel/tuning.h"
#include "platform/signals.h"

namespace qz {

namespace {

constexpr std::uint64_t kJobStep = 1024;  // threads per job, at most kJobStep - 1
static_assert(kMostPoolThreads < static_cast<int>(kJobStep));
// claim_: job number (24 bits), item count (20 bits), next item (20 bits).
constexpr int kItemBits = 20;
constexpr std::uint64_t kItemMask = (std::uint64_t{1} << kItemBits) - 1;
constexpr std::uint64_t kJobMask = (std::uint64_t{1} << 24) - 1;

constexpr std::uint64_t claimWord(std::uint64_t job, std::uint64_t items, std::uint64_t next) {
  return ((job & kJobMask) << (2 * kItemBits)) | (items << kItemBits) | next;
}

// Waits until done(value) holds; spins first, then yields, then sleeps:
// jobs follow one another closely within a run, so a thread that spins a
// little picks up the next one without a wake-up from the kernel, and one
// that yields leaves the processor to a thread that still has work.
template <typename T, typename Done>
T awaitValue(std::atomic<T>& value, Done done) {
  const auto until = std::chrono::steady_clock::now() + kPoolSpinTime;
  for (int i = 0;; ++i) {
    const T now = value.load(std::memory_order_acquire);
    if (done(now)) return now;
    if (i % 64 == 63 && std::chrono::steady_clock::now() > until) break;
    spinPause();
  }
  for (int i = 0; i < kPoolYields; ++i) {
    const T now = value.load(std::memory_order_acquire);
    if (done(now)) return now;
    std::this_thread::yield();
  }
  for (;;) {
    const T now = value.load(std::memory_order_acquire);
    if (done(now)) return now;
    value.wait(now, std::memory_order_acquire);
  }
}

}  // namespace

WorkerPool::WorkerPool(int threads) : size_(poolThreads(threads)) {}

WorkerPool::~WorkerPool() {
  if (threads_.empty()) return;
  posted_.store((jobs_ + 1) * kJobStep, std::memory_order_release);
  posted_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::start() {
  threads_.reserve(static_cast<std::size_t>(size_ - 1));
  const HeldEndingSignals hold;  // inherited by the workers for good
  try {
    for (int w = 1; w < size_; ++w) threads_.emplace_back([this, w] { loop(w); });
  } catch (const std::system_error&) {
    // The system gives no more threads: work with those it gave.
  }
  size_ = static_cast<int>(threads_.size()) + 1;
}

void WorkerPool::loop(int worker) {
  std::uint64_t seen = 0;
  for (;;) {
    seen = awaitValue(posted_, [seen](std::uint64_t p) { return p != seen; });
    const auto workers = static_cast<int>(seen % kJobStep);
    if (workers == 0) return;
    if (worker < workers) work(seen / kJobStep, worker);
  }
}

void WorkerPool::work(std::uint64_t job, int worker) {
  std::uint64_t c = claim_.load(std::memory_order_acquire);
  for (;;) {
    if ((c >> (2 * kItemBits)) != (job & kJobMask)) return;
    const std::uint64_t items = (c >> kItemBits) & kItemMask;
    const std::uint64_t next = c & kItemMask;
    if (next >= items) return;
    if (!claim_.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
    job_(context_, static_cast<std::size_t>(next), worker);
    if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == items) done_.notify_all();
    c = claim_.load(std::memory_order_acquire);
  }
}

void WorkerPool::run(int workers, std::size_t items, Job job, void* context) {
  if (items == 0) return;
  workers = std::clamp(workers, 1, size_);
  if (workers == 1 || items == 1 || items > kItemMask) {
    for (std::size_t i = 0; i < items; ++i) job(context, i, 0);
    return;
  }
  if (threads_.empty()) start();
  ++jobs_;
  job_ = job;
  context_ = context;
  done_.store(0, std::memory_order_relaxed);
  claim_.store(claimWord(jobs_, items, 0), std::memory_order_release);
  posted_.store(jobs_ * kJobStep + static_cast<std::uint64_t>(workers), std::memory_order_release);
  posted_.notify_all();
  work(jobs_, 0);
  const auto all = static_cast<std::uint32_t>(items);
  awaitValue(done_, [all](std::uint32_t d) { return d == all; });
}

}  // namespace qz
