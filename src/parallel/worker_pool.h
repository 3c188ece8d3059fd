#pragma once
// A fixed set of worker threads that share the items of one job at a time:
// each item runs once, on whichever thread takes it first, the calling
// thread among them. A job ends when its items are done, so a thread that the
// system holds back delays at most the one item it took. Threads start on
// the first job that needs them, so a run whose jobs all fit one thread
// starts none.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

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

}  // namespace qz
