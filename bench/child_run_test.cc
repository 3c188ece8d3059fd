/*
 * Checks the child runs against a small helper program, and the quartile summary against worked
 * figures. The helper is told how many threads to start, how long each should spin and which
 * settings to expect. Its exit status carries the verdict back, since a run is ok only with status
 * 0.
 */
#include "child_run.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "summary.h"

namespace qz::bench {
namespace {

ChildRun starter(const std::string& threads, const std::string& spinMs, std::vector<std::string> checks = {}) {
  ChildRun run;
  run.argv = {START_THREADS, threads, spinMs};
  run.argv.insert(run.argv.end(), checks.begin(), checks.end());
  run.directory = std::filesystem::temp_directory_path();
  return run;
}

TEST(ThreadsStarted, CountsEveryThreadBesidesTheFirst) {
  for (const int threads : {0, 1, 6}) {
    EXPECT_EQ(threadsStarted(starter(std::to_string(threads), "1")), threads) << threads;
  }
}

TEST(ThreadsStarted, IsUnknownForARunThatFails) { EXPECT_EQ(threadsStarted(starter("-1", "0")), -1); }

TEST(TimedRun, ProcessorTimeHoldsEveryThreadOfTheChild) {
  // Four threads of at least 30 ms each: wait4's figure, not the first
  // thread's alone, and not this process's.
  const RunTimes times = timedRun(starter("3", "30"));
  ASSERT_TRUE(times.ok);
  // The wall time needs only to be above 0, because the threads may run side by side on several
  // cores.
  EXPECT_GE(times.processorMs, 4 * 30);
  EXPECT_GT(times.wallMs, 0);
}

TEST(TimedRun, ARunThatFailsIsNotOk) { EXPECT_FALSE(timedRun(starter("-1", "0")).ok); }

// This process sets both variables first, so a child that inherited them would see 7 where the
// last two cases expect nothing.
TEST(TimedRun, TheChildGetsTheSettingsGivenAndNoneInherited) {
  ::setenv("QZSUITE_THREADS", "7", 1);
  ::setenv("QZSUITE_CLOCK", "12-31-1999 23:59:59", 1);
  struct Case {
    std::optional<std::string> threads, clock;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"1", "01-02-2026 03:04:05", {"QZSUITE_THREADS=1", "QZSUITE_CLOCK=01-02-2026 03:04:05"}},
      {std::nullopt, std::nullopt, {"QZSUITE_THREADS=", "QZSUITE_CLOCK="}},
      {"", "", {"QZSUITE_THREADS=", "QZSUITE_CLOCK="}},
  };
  for (const Case& c : cases) {
    ChildRun run = starter("0", "0", c.expected);
    run.threads = c.threads;
    run.clock = c.clock;
    EXPECT_TRUE(timedRun(run).ok) << c.expected[0];
    // A count of 0 also shows that the traced run succeeded, since a failed one gives -1.
    EXPECT_EQ(threadsStarted(run), 0) << c.expected[0];
  }
  ::unsetenv("QZSUITE_THREADS");
  ::unsetenv("QZSUITE_CLOCK");
}

// For 1, 2, 3, 4 the lower quartile lies at position 0.25 * 3 = 0.75 counted from 0, so it is
// 1.75; the median at 1.5 is 2.5.
TEST(Summary, MedianAndQuartilesBetweenTheNearestRanks) {
  struct Case {
    std::vector<double> samples;
    double lower, median, upper;
  };
  const Case cases[] = {
      {{7}, 7, 7, 7},
      {{5, 1, 3}, 2, 3, 4},
      {{4, 1, 3, 2}, 1.75, 2.5, 3.25},
      {{9, 1, 8, 2, 7, 3, 6, 4, 5}, 3, 5, 7},
  };
  for (const Case& c : cases) {
    const Summary s = summarize(c.samples);
    EXPECT_DOUBLE_EQ(s.lowerQuartile, c.lower);
    EXPECT_DOUBLE_EQ(s.median, c.median);
    EXPECT_DOUBLE_EQ(s.upperQuartile, c.upper);
  }
}

}  // namespace
}  // namespace qz::bench
