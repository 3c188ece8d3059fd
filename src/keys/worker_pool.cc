/*
 * Runs one job at a time on several threads, with the caller as worker 0. run() stores the job and
 * then publishes it through posted_, which wakes the threads in loop(); each one taking part
 * counts pending_ down, and run() returns at zero. Calls to run() must not overlap, since they
 * share these fields.
 */
#include "keys/worker_pool.h"

#include <algorithm>

namespace qz {

namespace {

// Jobs follow one another closely within a run: a worker that spins a little
// before it sleeps picks up the next one without a wake-up from the kernel.
constexpr int kSpins = 4000;
// Job 3 for 4 workers is posted as 3 * 1024 + 4 = 3076; the remainder gives back the 4.
constexpr std::uint64_t kJobStep = 1024;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Waits until done(value) holds; spins first, then sleeps.
template <typename T, typename Done>
T awaitValue(std::atomic<T>& value, Done done) {
  for (int i = 0; i < kSpins; ++i) {
    const T now = value.load(std::memory_order_acquire);
    if (done(now)) return now;
    relax();
  }
  for (;;) {
    const T now = value.load(std::memory_order_acquire);
    if (done(now)) return now;
    // Returns at once if the value has changed since the load, so no wake-up is lost.
    value.wait(now, std::memory_order_acquire);
  }
}

}  // namespace

// The upper limit of 1023 keeps a worker count from spilling into the job number.
WorkerPool::WorkerPool(int threads) : size_(std::clamp(threads, 1, static_cast<int>(kJobStep) - 1)) {}

WorkerPool::~WorkerPool() {
  if (threads_.empty()) return;
  // A new job number with 0 workers, which loop() takes as the order to return.
  const std::uint64_t next = (posted_.load(std::memory_order_relaxed) / kJobStep + 1) * kJobStep;
  posted_.store(next, std::memory_order_release);
  posted_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::start() {
  threads_.reserve(static_cast<std::size_t>(size_ - 1));
  for (int w = 1; w < size_; ++w) threads_.emplace_back([this, w] { loop(w); });
}

void WorkerPool::loop(int worker) {
  std::uint64_t seen = 0;
  for (;;) {
    seen = awaitValue(posted_, [seen](std::uint64_t p) { return p != seen; });
    const int workers = static_cast<int>(seen % kJobStep);
    if (workers == 0) return;
    if (worker >= workers) continue;
    job_(context_, worker, workers);
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_one();
  }
}

void WorkerPool::run(int workers, Job job, void* context) {
  workers = std::clamp(workers, 1, size_);
  if (workers == 1) {
    job(context, 0, 1);
    return;
  }
  if (threads_.empty()) start();
  job_ = job;
  context_ = context;
  pending_.store(workers - 1, std::memory_order_relaxed);
  const std::uint64_t next = (posted_.load(std::memory_order_relaxed) / kJobStep + 1) * kJobStep;
  // The release store comes last: a worker that sees the new value also sees job_, context_ and
  // pending_.
  posted_.store(next + static_cast<std::uint64_t>(workers), std::memory_order_release);
  posted_.notify_all();
  job(context, 0, workers);
  awaitValue(pending_, [](int p) { return p == 0; });
}

}  // namespace qz
