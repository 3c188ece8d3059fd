#include "posix/thread_setting.h"

#include <sched.h>

#include <cstdlib>
#include <thread>

namespace qz {

std::optional<int> parseThreadCount(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  if (value < 1 || value > kMostThreads) return std::nullopt;
  return value;
}

int threadSetting() {
  if (const char* text = std::getenv(kThreadsSetting)) {
    if (const auto count = parseThreadCount(text)) return *count;
  }
  // The cores this process may run on, which a container or taskset can narrow.
  unsigned cores = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
  if (cores == 0) cores = std::thread::hardware_concurrency();
  if (cores == 0) return 1;
  return cores > static_cast<unsigned>(kMostThreads) ? kMostThreads : static_cast<int>(cores);
}

}  // namespace qz
