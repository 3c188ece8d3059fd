#pragma once
// Threads beside the worker pool that hand work to one another under one
// lock: however the owner's scope is left, they are told to stop and are
// joined. Each holds the ending signals back for its whole life (see
// platform/ending_signals.h), so that a signal reaches the program's own
// thread.

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ending_signals.h"

namespace qz {

// The threads, joined by stopAll() or by a StoppedOnExit declared after the
// last thing they use.
class HelperThreads {
 public:
  explicit HelperThreads(EndingSignals& signals) : signals_(signals) {}
  ~HelperThreads() { stopAll(); }
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;

  // Runs f on a thread of its own; false when the system gives none.
  template <typename F>
  bool start(F&& f) {
    try {
      const EndingSignals::Hold hold(signals_);  // inherited by the thread for good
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
  EndingSignals& signals_;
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
