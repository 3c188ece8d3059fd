#pragma once
// Waiting for another thread without burning a core: a short spin first,
// since a change that comes within microseconds costs less to catch
// spinning than a wake-up from the kernel, then sleep until the word
// changes (std::atomic::wait, a futex on Linux). A thread that changes the
// word makes a system call only when some thread sleeps on it.
//
// Why no wake-up is lost. A sleeper counts itself in (an atomic add), then
// takes its last look at what it waits for, then sleeps on the word; a
// changer makes its change, then looks at the count. Of the two looks, at
// least one sees the other's write, as long as each side's write comes
// before its own look: then either the sleeper sees the change and does not
// sleep, or the changer sees the sleeper and wakes it (and the futex, which
// compares the word in the kernel, returns at once for a wake-up that
// comes before the sleep). The sleeper's write is an atomic add, which no
// later load passes on any processor. The changer's write is an exchange or
// an add on the word (store(), add()), or, for a bell, whatever store made
// the change elsewhere, followed by a full fence (ring()). A sequentially
// consistent store and a later sequentially consistent load would do by
// the language's rules, but not under every emulator: qemu-user 7.2 runs
// ARM's store-release and load-acquire on x86 as a plain store and a plain
// load, which x86 lets pass each other, and a bell's sleeper then slept for
// good once in tens of thousands of rings (tests/parallel/wait_stress_test).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace qz {

// A pause in a short wait for another thread, which leaves the processor's
// resources to the others: an instruction of some tens of cycles on the
// processors the suite is built for, not a system call. A spin reads the
// clock only every 32 pauses, so a pause must stay short: as sched_yield
// (what this was on ARM before) it lasted as long as the system ran other
// threads, and on a loaded machine a spin meant to end within 50 us went
// on for tens of milliseconds, waiting on the very thread that the system
// held back. A processor with no such instruction yields.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  // An instruction barrier: a delay of some tens of cycles (the yield hint
  // is a no-op on most ARM cores).
  __asm__ __volatile__("isb" ::: "memory");
#else
  std::this_thread::yield();
#endif
}

// Spins for about `spin` until done(word) holds; whether it did, the value
// in `now`.
template <typename Done>
bool spinUntil(const std::atomic<std::uint32_t>& word, Done done, std::chrono::nanoseconds spin, std::uint32_t& now) {
  now = word.load(std::memory_order_acquire);
  if (done(now)) return true;
  if (spin.count() <= 0) return false;
  // The clock is read now and then only: a pause is tens of cycles.
  const auto until = std::chrono::steady_clock::now() + spin;
  for (unsigned i = 1;; ++i) {
    spinPause();
    now = word.load(std::memory_order_acquire);
    if (done(now)) return true;
    if (i % 32 == 0 && std::chrono::steady_clock::now() >= until) return false;
  }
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
    value_.exchange(value, std::memory_order_seq_cst);  // not a store: see the top
    wake();
  }

  // Adds n to the word and wakes the threads that sleep on it; the value
  // before.
  std::uint32_t add(std::uint32_t n) {
    const std::uint32_t before = value_.fetch_add(n, std::memory_order_seq_cst);
    wake();
    return before;
  }

  // For a word used as a bell, whose sleepers wait for something else to
  // change (their `done` looks there, with sequentially consistent loads):
  // wakes them, should there be any, after that change has been made. The
  // fence keeps the look at the sleepers after the change, however it was
  // stored.
  void ring() {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) == 0) return;
    value_.fetch_add(1, std::memory_order_seq_cst);
    value_.notify_all();
  }

  // Waits until done(value) holds and returns that value: spins for about
  // `spin`, then sleeps; woken without done holding, it spins again before
  // it sleeps again, as the change is likely near then. `slept`, when
  // given, tells whether it slept.
  template <typename Done>
  std::uint32_t await(Done done, std::chrono::nanoseconds spin, bool* slept = nullptr) const {
    std::uint32_t now = 0;
    if (spinUntil(value_, done, spin, now)) return now;
    if (slept != nullptr) *slept = true;
    for (;;) {
      // Counted in before the last look, so that a change made after it
      // sees a sleeper and wakes it (both sides sequentially consistent).
      sleepers_.fetch_add(1, std::memory_order_seq_cst);
      now = value_.load(std::memory_order_seq_cst);
      const bool ready = done(now);
      if (!ready) value_.wait(now, std::memory_order_acquire);
      sleepers_.fetch_sub(1, std::memory_order_relaxed);
      if (ready || spinUntil(value_, done, spin, now)) return now;
    }
  }

 private:
  void wake() {
    if (sleepers_.load(std::memory_order_seq_cst) != 0) value_.notify_all();
  }

  std::atomic<std::uint32_t> value_;
  mutable std::atomic<std::uint32_t> sleepers_{0};
};

}  // namespace qz
