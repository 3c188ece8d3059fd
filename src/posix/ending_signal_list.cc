/*
 * Builds the signal lists once, on first use, and hands out views of them. The mask set is filled
 * from the same list of ending signals, so the two cannot disagree.
 */
#include "posix/ending_signal_list.h"

#include <vector>

namespace qz {

namespace {

// Built at run time because SIGRTMIN and SIGRTMAX need not be compile-time constants.
std::vector<int> endingList() {
  std::vector<int> list = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                           SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR};
#ifdef SIGSTKFLT
  list.push_back(SIGSTKFLT);
#endif
  // Those that the C library keeps for itself lie below SIGRTMIN.
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) list.push_back(signo);
  return list;
}

}  // namespace

std::span<const int> endingSignals() {
  // Static, since the returned span only points at the elements.
  static const std::vector<int> list = endingList();
  return list;
}

std::span<const int> faultSignals() {
  static constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
  return kFaults;
}

const sigset_t& endingSignalSet() {
  static const sigset_t set = [] {
    sigset_t s;
    ::sigemptyset(&s);
    for (const int signo : endingSignals()) ::sigaddset(&s, signo);
    return s;
  }();
  return set;
}

}  // namespace qz
