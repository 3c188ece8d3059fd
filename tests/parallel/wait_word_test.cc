// The word that threads wait on: a waiter that sleeps is woken by every kind
// of change, however the change and the sleep fall against each other (a
// wake-up lost hangs the test), and the spin before the sleep ends with the
// change or at its time.

#include "parallel/wait_word.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace qz {
namespace {

using std::chrono::microseconds;

// Two threads hand a count back and forth, each waiting for the other's
// turn: every wait either sees the change or sleeps into its wake-up. For
// no spin (every wait sleeps), a short one and a long one.
TEST(WaitWord, NoWakeUpIsLost) {
  for (const microseconds spin : {microseconds(0), microseconds(1), microseconds(50)}) {
    SCOPED_TRACE(spin.count());
    WaitWord turn;
    constexpr std::uint32_t kTurns = 2000;
    std::thread other([&] {
      for (std::uint32_t n = 1; n < kTurns; n += 2) {
        turn.await([n](std::uint32_t t) { return t == n; }, spin);
        turn.store(n + 1);
      }
    });
    for (std::uint32_t n = 0; n < kTurns; n += 2) {
      turn.await([n](std::uint32_t t) { return t == n; }, spin);
      turn.add(1);
    }
    other.join();
    EXPECT_EQ(turn.load(), kTurns);
  }
}

// A store wakes every sleeper; so does a ring of the word used as a bell,
// for sleepers that wait on something else.
TEST(WaitWord, EverySleeperWakes) {
  for (const bool bell : {false, true}) {
    SCOPED_TRACE(bell ? "a bell rung" : "the word stored");
    WaitWord word;
    std::atomic<std::uint32_t> elsewhere{0};
    std::atomic<int> awake{0};
    std::vector<std::thread> sleepers;
    for (int i = 0; i < 6; ++i) {
      sleepers.emplace_back([&] {
        if (bell) {
          word.await([&](std::uint32_t) { return elsewhere.load(std::memory_order_seq_cst) != 0; }, microseconds(0));
        } else {
          word.await([](std::uint32_t v) { return v != 0; }, microseconds(0));
        }
        awake.fetch_add(1);
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let them fall asleep
    if (bell) {
      elsewhere.store(1, std::memory_order_seq_cst);
      word.ring();
    } else {
      word.store(1);
    }
    for (std::thread& t : sleepers) t.join();
    EXPECT_EQ(awake.load(), 6);
  }
}

// The spin before a sleep: it ends with the change when the change comes
// within it, and gives up past it.
TEST(WaitWord, SpinsUntilTheChangeOrItsTime) {
  std::atomic<std::uint32_t> word{0};
  std::uint32_t now = 9;
  EXPECT_FALSE(spinUntil(word, [](std::uint32_t v) { return v == 1; }, microseconds(0), now));
  EXPECT_EQ(now, 0u);
  EXPECT_FALSE(spinUntil(word, [](std::uint32_t v) { return v == 1; }, microseconds(200), now));
  std::thread soon([&] { word.store(1); });
  // A spin of a minute outlasts any start of a thread: the store comes first.
  EXPECT_TRUE(spinUntil(word, [](std::uint32_t v) { return v == 1; }, std::chrono::minutes(1), now));
  EXPECT_EQ(now, 1u);
  soon.join();
}

}  // namespace
}  // namespace qz
