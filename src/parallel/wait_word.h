#pragma once
// Waiting for another thread without burning a core: a short spin first,
// since a change that comes within microseconds costs less to catch
// spinning than a wake-up from the kernel, then sleep until the word
// changes (std::atomic::wait, a futex on Linux). A thread that changes the
// word makes a system call only when some thread sleeps on it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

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

class WaitWord {
 public:
  explicit WaitWord(std::uint32_t value = 0) : value_(value) {}
  WaitWord(const WaitWord&) = delete;
  WaitWord& operator=(const WaitWord&) = delete;

  std::uint32_t load() const { return value_.load(std::memory_order_acquire); }

  // Sets the word, without waking anyone: for a word no thread waits on yet.
  void reset(std::uint32_t value) { value_.store(value, std::memory_order_relaxed); }

  // Sets the word and wakes the threads that sleep on it.
  void store(std::uint32_t value) {
    value_.store(value, std::memory_order_seq_cst);
    wake();
  }

  // Sets the word and wakes one of the threads that sleep on it, should
  // there be any: whose wake-up costs the caller one system call, not one
  // for each thread.
  void storeWakingOne(std::uint32_t value) {
    value_.store(value, std::memory_order_seq_cst);
    wakeOne();
  }

  // Wakes one of the threads that sleep on the word, should there be any.
  void wakeOne() {
    if (sleepers_.load(std::memory_order_seq_cst) != 0) value_.notify_one();
  }

  // Adds n to the word and wakes the threads that sleep on it; the value
  // before.
  std::uint32_t add(std::uint32_t n) {
    const std::uint32_t before = value_.fetch_add(n, std::memory_order_seq_cst);
    wake();
    return before;
  }

  // Waits until done(value) holds and returns that value: spins for about
  // `spin`, then sleeps; `slept`, when given, tells which.
  template <typename Done>
  std::uint32_t await(Done done, std::chrono::nanoseconds spin, bool* slept = nullptr) const {
    std::uint32_t now = value_.load(std::memory_order_acquire);
    if (done(now)) return now;
    if (spin.count() > 0) {
      // The clock is read now and then only: a pause is tens of cycles.
      const auto until = std::chrono::steady_clock::now() + spin;
      for (unsigned i = 1;; ++i) {
        spinPause();
        now = value_.load(std::memory_order_acquire);
        if (done(now)) return now;
        if (i % 32 == 0 && std::chrono::steady_clock::now() >= until) break;
      }
    }
    // Counted in before the last look, so that a change made after it sees
    // a sleeper and wakes it (both sides sequentially consistent).
    if (slept != nullptr) *slept = true;
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    for (;;) {
      now = value_.load(std::memory_order_seq_cst);
      if (done(now)) break;
      value_.wait(now, std::memory_order_acquire);
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
    return now;
  }

 private:
  void wake() {
    if (sleepers_.load(std::memory_order_seq_cst) != 0) value_.notify_all();
  }

  std::atomic<std::uint32_t> value_;
  mutable std::atomic<std::uint32_t> sleepers_{0};
};

}  // namespace qz
