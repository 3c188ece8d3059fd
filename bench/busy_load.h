#pragma once
// A machine kept busy by other work, as the benchmarks measure under it:
// processes that each spin on a core without ever sleeping, as a build or a
// second job would keep it, started by the constructor and ended (by their
// ids) by the destructor; should the benchmark die first, the system ends
// them with it.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qz::bench {

class BusyLoad {
 public:
  // `processes` busy processes; none for 0.
  explicit BusyLoad(int processes);
  ~BusyLoad();
  BusyLoad(const BusyLoad&) = delete;
  BusyLoad& operator=(const BusyLoad&) = delete;

  int processes() const { return static_cast<int>(children_.size()); }

 private:
  std::vector<pid_t> children_;
};

// The processors this process may run on (its affinity mask).
int processors();

// "--load" or "--load N" at argv[i]: the busy processes asked for (N, or
// processors() when no number follows), and i moved past what it took;
// nothing when argv[i] is not that option.
std::optional<int> loadOption(int argc, char** argv, int& i);

}  // namespace qz::bench
