/*
 * Forks children that spin until killed, their number read from the command line or taken from the
 * processors available.
 */
#include "busy_load.h"

#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace qz::bench {

namespace {

[[noreturn]] void spinForever() {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // volatile keeps the compiler from dropping the additions.
  volatile unsigned long n = 0;
  for (;;) n = n + 1;
}

}  // namespace

BusyLoad::BusyLoad(int processes) {
  for (int i = 0; i < processes; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) spinForever();
    // A failed fork is skipped, so processes() may fall short; a stored -1 would make kill()
    // signal every process it may.
    if (pid > 0) children_.push_back(pid);
  }
}

BusyLoad::~BusyLoad() {
  for (const pid_t pid : children_) ::kill(pid, SIGKILL);
  // Without this the killed children would stay zombies.
  for (const pid_t pid : children_) ::waitpid(pid, nullptr, 0);
}

int processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

std::optional<int> loadOption(int argc, char** argv, int& i) {
  if (std::strcmp(argv[i], "--load") != 0) return std::nullopt;
  if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') {
    char* end = nullptr;
    const long n = std::strtol(argv[i + 1], &end, 10);
    // "8" returns 8 and is consumed; "8x" or "5000" stays for the caller to parse, and
    // processors() is returned.
    if (*end == '\0' && n >= 0 && n <= 4096) {
      ++i;
      return static_cast<int>(n);
    }
  }
  return processors();
}

}  // namespace qz::bench
