#include "posix/thread_setting.h"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace qz {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> firstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

// A whole number of at most 18 digits, nothing else.
std::optional<long long> wholeNumber(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  long long value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  return value;
}

// `quota` microseconds of processor time in each `period`, as processors,
// rounded up; none for anything that is not a quota.
std::optional<int> processorsFor(std::string_view quota, std::string_view period) {
  const auto q = wholeNumber(quota), p = wholeNumber(period);
  if (!q || !p || *q <= 0 || *p <= 0) return std::nullopt;
  return static_cast<int>(std::min<long long>((*q + *p - 1) / *p, kMostThreads));
}

// The quota set on one group's folder, in the files of cgroup v2 or v1.
std::optional<int> quotaOf(const fs::path& group, bool v2) {
  if (v2) {
    const auto line = firstLine(group / "cpu.max");  // "max 100000" or "200000 100000"
    if (!line) return std::nullopt;
    const std::size_t space = line->find(' ');
    if (space == std::string::npos) return std::nullopt;
    return processorsFor(std::string_view(*line).substr(0, space), std::string_view(*line).substr(space + 1));
  }
  const auto quota = firstLine(group / "cpu.cfs_quota_us");  // -1 when none
  const auto period = firstLine(group / "cpu.cfs_period_us");
  if (!quota || !period) return std::nullopt;
  return processorsFor(*quota, *period);
}

void tighten(std::optional<int>& best, std::optional<int> quota) {
  if (quota && (!best || *quota < *best)) best = quota;
}

// The tightest quota of the group at `path` under the hierarchy's folder
// and of every group above it: a quota holds for the groups below it too.
// A process in a container may see its own group at the folder itself,
// under a path that names it from outside: the folders missing on the way
// up give nothing.
std::optional<int> tightestOnTheWayUp(const fs::path& hierarchy, std::string_view path, bool v2) {
  std::optional<int> best;
  fs::path group = fs::path(path).relative_path();
  for (;;) {
    tighten(best, quotaOf(hierarchy / group, v2));
    if (group.empty()) return best;
    group = group.parent_path();
  }
}

}  // namespace

std::optional<int> parseThreadCount(std::string_view text) {
  if (text.size() > 4) return std::nullopt;
  const auto value = wholeNumber(text);
  if (!value || *value < 1 || *value > kMostThreads) return std::nullopt;
  return static_cast<int>(*value);
}

std::optional<int> quotaProcessors(const fs::path& root, const std::string& membership) {
  std::optional<int> best;
  std::istringstream lines(membership);
  // Each line: hierarchy id, its controllers, the group's path.
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = std::string_view(line).substr(second + 1);
    if (controllers.empty()) {
      // cgroup v2: at the root, or beside the v1 hierarchies in "unified".
      tighten(best, tightestOnTheWayUp(root, path, true));
      tighten(best, tightestOnTheWayUp(root / "unified", path, true));
      continue;
    }
    std::istringstream names(controllers);
    for (std::string name; std::getline(names, name, ',');) {
      if (name != "cpu") continue;
      // Mounted under its controllers' names ("cpu,cpuacct"), most often
      // with a link named "cpu".
      tighten(best, tightestOnTheWayUp(root / controllers, path, false));
      if (controllers != "cpu") tighten(best, tightestOnTheWayUp(root / "cpu", path, false));
    }
  }
  return best;
}

int usableProcessors() {
  unsigned cores = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
  if (cores == 0) cores = std::thread::hardware_concurrency();
  int usable = cores == 0 ? 1 : static_cast<int>(std::min(cores, static_cast<unsigned>(kMostThreads)));
  std::ifstream in("/proc/self/cgroup");
  std::stringstream membership;
  membership << in.rdbuf();
  if (const auto quota = quotaProcessors("/sys/fs/cgroup", membership.str())) usable = std::min(usable, *quota);
  return std::max(usable, 1);
}

int threadSetting() {
  if (const char* text = std::getenv(kThreadsSetting)) {
    if (const auto count = parseThreadCount(text)) return *count;
  }
  return usableProcessors();
}

}  // namespace qz
