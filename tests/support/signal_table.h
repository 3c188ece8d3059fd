#pragma once
// The signals that end a program of the suite, as the tests expect them:
// every signal whose default action ends the process and that a program may
// catch, and apart from them those of a program fault. SIGPIPE and SIGXFSZ
// are not among them: every program ignores both.

#include <signal.h>
#include <string.h>

#include <string>
#include <vector>

namespace qz::testing {

inline std::vector<int> endingSignalTable() {
  std::vector<int> table = {SIGHUP,  SIGINT,    SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                            SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR};
#ifdef SIGSTKFLT
  table.push_back(SIGSTKFLT);
#endif
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) table.push_back(signo);
  return table;
}

// Those not caught before every ending signal was: the four of the terminal
// and of a plain kill are the others.
inline std::vector<int> otherEndingSignals() {
  return {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGRTMIN, SIGRTMAX};
}

inline std::vector<int> faultSignalTable() { return {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}; }

// "SIGUSR1", "SIGRTMIN+3": a name that may stand in a test's name.
inline std::string signalName(int signo) {
  if (signo >= SIGRTMIN && signo <= SIGRTMAX) {
    if (signo == SIGRTMIN) return "SIGRTMIN";
    return signo == SIGRTMAX ? "SIGRTMAX" : "SIGRTMIN_" + std::to_string(signo - SIGRTMIN);
  }
  const char* abbreviation = ::sigabbrev_np(signo);
  return abbreviation != nullptr ? "SIG" + std::string(abbreviation) : std::to_string(signo);
}

}  // namespace qz::testing
