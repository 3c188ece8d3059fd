// The worker pool: every worker of a job runs once per job, jobs of fewer
// workers leave the others idle, and one job's writes are seen by the next.
// The thread setting: a whole number 1 to 256, or the machine's cores.

#include "keys/worker_pool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/thread_setting.h"

namespace qz {
namespace {

TEST(WorkerPool, EachWorkerOfEachJobRunsOnce) {
  WorkerPool pool(5);
  std::vector<int> runs(5, 0);
  std::vector<int> sizes(5, 0);
  for (const int workers : {5, 1, 3, 5, 2, 7, 0}) {
    std::fill(runs.begin(), runs.end(), 0);
    auto job = [&](int w, int n) {
      ++runs[static_cast<std::size_t>(w)];
      sizes[static_cast<std::size_t>(w)] = n;
    };
    pool.run(workers, job);
    const int expected = std::clamp(workers, 1, 5);
    for (int w = 0; w < 5; ++w) {
      EXPECT_EQ(runs[static_cast<std::size_t>(w)], w < expected ? 1 : 0) << workers << " workers, worker " << w;
      if (w < expected) {
        EXPECT_EQ(sizes[static_cast<std::size_t>(w)], expected);
      }
    }
  }
}

// Each job reads what every worker wrote in the job before it.
TEST(WorkerPool, JobsFollowOneAnotherInOrder) {
  WorkerPool pool(4);
  std::vector<long> value(4, 0);
  for (long round = 1; round <= 2000; ++round) {
    auto job = [&](int, int n) {
      long before = 0;
      for (int t = 0; t < n; ++t) before += value[static_cast<std::size_t>(t)];
      EXPECT_EQ(before, 4 * (round - 1));
    };
    pool.run(4, job);
    auto write = [&](int w, int) { value[static_cast<std::size_t>(w)] = round; };
    pool.run(4, write);
  }
}

TEST(WorkerPool, OneThreadRunsOnTheCaller) {
  WorkerPool pool(1);
  EXPECT_EQ(pool.size(), 1);
  int runs = 0;
  auto job = [&](int, int n) {
    ++runs;
    EXPECT_EQ(n, 1);
  };
  pool.run(8, job);
  EXPECT_EQ(runs, 1);
}

TEST(ThreadSetting, WholeNumbersFromOneTo256) {
  EXPECT_EQ(parseThreadCount("1"), 1);
  EXPECT_EQ(parseThreadCount("15"), 15);
  EXPECT_EQ(parseThreadCount("256"), 256);
  EXPECT_EQ(parseThreadCount("0256"), 256);
  for (const char* bad : {"", "0", "257", "-1", "+2", " 2", "2 ", "2.0", "two", "99999"}) {
    EXPECT_EQ(parseThreadCount(bad), std::nullopt) << bad;
  }
}

TEST(ThreadSetting, TheSettingOrTheCores) {
  const char* old = std::getenv(kThreadsSetting);
  const std::string saved = old ? old : "";
  ::setenv(kThreadsSetting, "3", 1);
  EXPECT_EQ(threadSetting(), 3);
  ::setenv(kThreadsSetting, "many", 1);
  const int cores = threadSetting();
  ::unsetenv(kThreadsSetting);
  EXPECT_EQ(threadSetting(), cores);
  EXPECT_GE(cores, 1);
  if (old) ::setenv(kThreadsSetting, saved.c_str(), 1);
}

}  // namespace
}  // namespace qz
