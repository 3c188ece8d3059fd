// The thread plan: a thread for each share of work that pays for it, never
// fewer than the caller's or more than there are; the least work for a
// number of threads is where that number begins.

#include "parallel/thread_plan.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(ThreadPlan, AThreadForEachShareThatPays) {
  const struct {
    std::uint64_t work, perThread;
    int available, threads;
  } cases[] = {
      {0, 100, 8, 1},     {99, 100, 8, 1},    {199, 100, 8, 1},  {200, 100, 8, 2},
      {799, 100, 8, 7},   {800, 100, 8, 8},   {1 << 30, 100, 8, 8}, {500, 100, 1, 1},
      {500, 100, 0, 1},   {500, 0, 3, 3},     {~std::uint64_t{0}, 1, 1023, 1023},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(threadsFor(c.work, c.perThread, c.available), c.threads)
        << c.work << " for " << c.perThread << " each, " << c.available << " available";
  }
}

TEST(ThreadPlan, TheLeastWorkForThreadsIsWhereTheyBegin) {
  for (const std::uint64_t perThread : {1, 7, 8192}) {
    for (const int threads : {1, 2, 3, 15}) {
      const std::uint64_t least = leastWorkFor(threads, perThread);
      EXPECT_EQ(threadsFor(least, perThread, 64), threads) << perThread;
      if (threads > 1) {
        EXPECT_EQ(threadsFor(least - 1, perThread, 64), threads - 1) << perThread;
      }
    }
  }
}

TEST(ThreadPlan, PoolsAndReadingAhead) {
  EXPECT_EQ(poolThreads(-3), 1);
  EXPECT_EQ(poolThreads(0), 1);
  EXPECT_EQ(poolThreads(15), 15);
  EXPECT_EQ(poolThreads(1 << 20), kMostPoolThreads);
  EXPECT_FALSE(readsAhead(1));
  EXPECT_TRUE(readsAhead(2));
  EXPECT_FALSE(readsAhead(15, 1)) << "one buffer has nothing to overlap";
  EXPECT_TRUE(readsAhead(15, 2));
}

}  // namespace
}  // namespace qz
