#pragma once
// One whole run of another program, as the comparisons of whole runs measure
// it: wall time from the fork to the child's end, processor time (user and
// system, all its threads) from wait4's rusage, and, in a run of its own
// under ptrace, how many threads it started.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qz::bench {

struct ChildRun {
  std::vector<std::string> argv;       // argv[0] is looked up in PATH unless it holds a slash
  std::filesystem::path directory;     // where it runs
  std::filesystem::path keyboard;      // its standard input, or empty for /dev/null
  std::optional<std::string> threads;  // QZSUITE_THREADS, or unset when empty
  std::optional<std::string> clock;    // QZSUITE_CLOCK, or unset when empty
};

struct RunTimes {
  bool ok = false;  // exited with status 0
  double wallMs = 0;
  double processorMs = 0;  // user + system
};

// Standard output and error go to /dev/null.
RunTimes timedRun(const ChildRun& run);

// The threads the run started besides its first one, counted from the clone
// events of a traced run (not timed: tracing slows every system call); -1
// when the run cannot be traced or does not end with status 0.
int threadsStarted(const ChildRun& run);

}  // namespace qz::bench
