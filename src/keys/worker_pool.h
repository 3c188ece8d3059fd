#pragma once
// A fixed set of worker threads that share the items of one job at a time:
// each item runs once, on whichever thread takes it first, the calling
// thread among them. A job ends when its items are done, so a thread that the
// system holds back delays at most the one item it took. Threads start on
// the first job that needs them, so a run whose jobs all fit one thread
// starts none.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/signals.h"

namespace qz {

// A pause in a short wait for another thread, which leaves the processor's
// resources to the others.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

class WorkerPool {
 public:
  // An item of a job, run by thread `worker` (0 is the calling thread), so
  // that it may use that thread's own scratch; it must not throw.
  using Job = void (*)(void* context, std::size_t item, int worker);

  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The threads a job may use; fewer than asked for when the system gives
  // no more.
  int size() const { return size_; }
  // Whether the threads beside the caller's have been started.
  bool started() const { return !threads_.empty(); }

  // Starts the threads now rather than on the first job that needs them,
  // for a caller that has time to spare before its first job.
  void startThreads() {
    if (threads_.empty() && size_ > 1) start();
  }

  // Runs job(context, item, worker) for item = 0..items-1 on at most
  // `workers` threads, and returns when every item has been done.
  void run(int workers, std::size_t items, Job job, void* context);

  template <typename F>
  void run(int workers, std::size_t items, F& body) {
    run(workers, items, [](void* f, std::size_t item, int w) { (*static_cast<F*>(f))(item, w); }, &body);
  }

 private:
  void start();
  void loop(int worker);
  // Takes and runs items of job `job` until none is left.
  void work(std::uint64_t job, int worker);

  int size_;
  std::vector<std::thread> threads_;
  // The job's number times kJobStep plus its thread count; 0 threads stops.
  std::atomic<std::uint64_t> posted_{0};
  // The job's number, its item count and the next item to take, in one word,
  // so that a thread takes an item only from the job it means.
  std::atomic<std::uint64_t> claim_{0};
  std::atomic<std::uint32_t> done_{0};
  std::uint64_t jobs_ = 0;
  // Written before the job is posted; read only by a thread that has taken
  // one of its items, before which the job cannot end.
  Job job_ = nullptr;
  void* context_ = nullptr;
};

// Threads beside the pool that hand work to one another under one lock:
// however the owner's scope is left, they are told to stop and are joined
// (by a StoppedOnExit declared after the last thing they use).
class HelperThreads {
 public:
  HelperThreads() = default;
  ~HelperThreads() { stopAll(); }
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;

  // Runs f on a thread of its own; false when the system gives none.
  template <typename F>
  bool start(F&& f) {
    try {
      const HeldEndingSignals hold;  // inherited by the thread for good
      threads_.emplace_back(std::forward<F>(f));
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  // Tells the threads to end, and waits until they have.
  void stopAll() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool stop = false;  // under the lock: the threads are to end

 private:
  std::vector<std::thread> threads_;
};

// Stops and joins the helper threads when its scope is left. Declared after
// the last variable the threads use, it runs before any of those is
// destroyed, also when an exception leaves the scope.
class StoppedOnExit {
 public:
  explicit StoppedOnExit(HelperThreads& threads) : threads_(threads) {}
  ~StoppedOnExit() { threads_.stopAll(); }
  StoppedOnExit(const StoppedOnExit&) = delete;
  StoppedOnExit& operator=(const StoppedOnExit&) = delete;

 private:
  HelperThreads& threads_;
};

}  // namespace qz
