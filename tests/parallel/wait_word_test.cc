// The word that threads wait on: a waiter that sleeps is woken by every kind
// of change, however the change and the sleep fall against each other (a
// wake-up lost hangs the test), and one that the change reaches while it
// still spins never sleeps.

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

// A store wakes every sleeper; waking one at a time, each woken thread
// wakes the next, reaches them all too.
TEST(WaitWord, EverySleeperWakes) {
  for (const bool one : {false, true}) {
    SCOPED_TRACE(one ? "woken one at a time" : "all woken at once");
    WaitWord word;
    std::atomic<int> awake{0};
    std::vector<std::thread> sleepers;
    for (int i = 0; i < 6; ++i) {
      sleepers.emplace_back([&] {
        bool slept = false;
        word.await([](std::uint32_t v) { return v != 0; }, microseconds(0), &slept);
        if (one) word.wakeOne();
        awake.fetch_add(1);
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let them fall asleep
    if (one) {
      word.storeWakingOne(1);
    } else {
      word.store(1);
    }
    for (std::thread& t : sleepers) t.join();
    EXPECT_EQ(awake.load(), 6);
  }
}

// A wait that the change ends within its spin never sleeps, and says so;
// one that outlasts it sleeps.
TEST(WaitWord, SleepsOnlyPastItsSpin) {
  WaitWord word;
  bool slept = true;
  EXPECT_EQ(word.await([](std::uint32_t) { return true; }, microseconds(0), &slept), 0u);
  slept = false;
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    word.store(7);
  });
  EXPECT_EQ(word.await([](std::uint32_t v) { return v == 7; }, microseconds(10), &slept), 7u);
  late.join();
  EXPECT_TRUE(slept);

  slept = false;
  std::thread soon([&] { word.store(8); });
  // A spin of a minute outlasts any start of a thread: the store comes first.
  EXPECT_EQ(word.await([](std::uint32_t v) { return v == 8; }, std::chrono::minutes(1), &slept), 8u);
  soon.join();
  EXPECT_FALSE(slept);
}

}  // namespace
}  // namespace qz
