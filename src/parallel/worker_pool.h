#pragma once
// A set of worker threads that share the items of one job at a time: each
// item runs once, on whichever thread takes it first, the calling thread
// among them. A job ends when its items are done, so a thread that the
// system holds back delays at most the one item it took. Threads start when
// a job first needs them, and only as many as it asks for, so a run whose
// jobs all fit one thread starts none. Between jobs a thread spins briefly
// and then sleeps; so does the caller while the last items of its job end.
// A job wakes only the sleeping threads it asks for, and not all from the
// caller: each thread taking part wakes the next few, as in a tree.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "parallel/wait_word.h"

namespace qz {

class EndingSignals;

class WorkerPool {
 public:
  // An item of a job, run by thread `worker` (0 is the calling thread), so
  // that it may use that thread's own scratch; it must not throw.
  using Job = void (*)(void* context, std::size_t item, int worker);

  // Its threads hold the ending signals back for their whole life.
  WorkerPool(int threads, EndingSignals& signals);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The threads a job may use; fewer than asked for when the system gives
  // no more.
  int size() const { return size_; }
  // The signals that its threads hold back, for the threads started beside
  // them.
  EndingSignals& signals() const { return signals_; }
  // Whether threads beside the caller's have been started, and how many.
  bool started() const { return !threads_.empty(); }
  int threadsStarted() const { return static_cast<int>(threads_.size()); }

  // Starts threads now, so that `threads` (the caller's among them, at most
  // size()) are there, rather than on the first job that needs them: for a
  // caller that has time to spare before its first job.
  void startThreads(int threads);
  void startThreads() { startThreads(size_); }

  // Runs job(context, item, worker) for item = 0..items-1 on at most
  // `workers` threads, and returns when every item has been done.
  void run(int workers, std::size_t items, Job job, void* context);

  template <typename F>
  void run(int workers, std::size_t items, F& body) {
    run(workers, items, [](void* f, std::size_t item, int w) { (*static_cast<F*>(f))(item, w); }, &body);
  }

 private:
  struct Seat;

  void loop(int worker, std::uint32_t seen);
  // Whether job `job` has items that no thread has taken yet.
  bool itemsLeft(std::uint32_t job) const;
  // Wakes the threads after `worker` in the tree, of the first `workers`,
  // that sleep, while job `job` has items left.
  void wakeAfter(int worker, int workers, std::uint32_t job);
  // Takes and runs items of job `job` until none is left.
  void work(std::uint32_t job, int worker);

  int size_;
  EndingSignals& signals_;
  std::vector<std::thread> threads_;
  std::unique_ptr<Seat[]> seats_;  // one for each thread, the caller's (0) unused
  // The job's number (wrapping) times kJobStep plus its thread count; 0
  // threads stops. Spun on; a thread past its spin sleeps on its seat.
  std::atomic<std::uint32_t> posted_{0};
  // The job's number, its item count and the next item to take, in one word,
  // so that a thread takes an item only from the job it means.
  std::atomic<std::uint64_t> claim_{0};
  WaitWord done_;  // items of the job in hand done
  std::uint32_t jobs_ = 0;
  // Written before the job is posted; read only by a thread that has taken
  // one of its items, before which the job cannot end.
  Job job_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace qz
