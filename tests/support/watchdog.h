#pragma once
// A test that waits on other threads fails, rather than hangs, when a
// wake-up is lost: should the watched work make no progress for `limit`,
// the watchdog names the test and what it waited for on standard error and
// ends the test program (its threads cannot be joined then).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace qz {

class Watchdog {
 public:
  Watchdog(std::string what, std::chrono::seconds limit) : what_(std::move(what)), limit_(limit) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test != nullptr) test_ = std::string(test->test_suite_name()) + "." + test->name();
    thread_ = std::thread([this] { watch(); });
  }
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // The watched work has come a step further.
  void progress() { steps_.fetch_add(1, std::memory_order_relaxed); }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    std::uint64_t seen = steps_.load(std::memory_order_relaxed);
    while (!changed_.wait_for(lock, limit_, [this] { return done_; })) {
      const std::uint64_t now = steps_.load(std::memory_order_relaxed);
      if (now != seen) {
        seen = now;
        continue;
      }
      std::fprintf(stderr, "\n*** %s: no progress for %lld s after %llu steps of %s: a wait was never woken\n",
                   test_.c_str(), static_cast<long long>(limit_.count()), static_cast<unsigned long long>(now),
                   what_.c_str());
      std::fflush(stderr);
      std::_Exit(3);
    }
  }

  std::string what_, test_ = "a test";
  std::chrono::seconds limit_;
  std::atomic<std::uint64_t> steps_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace qz
