#pragma once
// The signals that end a program of the suite, as the tests expect them:
// every signal whose default action ends the process and that a program may
// catch, and apart from them those of a program fault. SIGPIPE and SIGXFSZ
// are not among them: every program ignores both.

#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qz::testing {

// Whether the system delivers the signal to a program at all: an emulator
// such as qemu-user keeps the last real-time signals for itself, and those
// it takes without delivering them. Tried on a child of the test's own.
inline bool delivered(int signo) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(signo, SIG_DFL);
    ::raise(signo);
    ::_exit(0);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == signo;
}

// Tried once for the test program.
inline const std::vector<int>& endingSignalTable() {
  static const std::vector<int> table = [] {
    std::vector<int> all = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                            SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,   SIGPWR,  SIGALRM};
#ifdef SIGSTKFLT
    all.push_back(SIGSTKFLT);
#endif
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) {
      if (delivered(signo)) all.push_back(signo);
    }
    return all;
  }();
  return table;
}

// Some of each kind beyond the four of the terminal and of a plain kill
// (SIGINT, SIGQUIT, SIGTERM, SIGHUP), for the whole-program tests.
inline std::vector<int> otherEndingSignals() {
  return {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGRTMIN, SIGRTMAX};
}

inline std::vector<int> faultSignalTable() { return {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}; }

// "SIGUSR1", "SIGRTMIN_3": a name that may stand in a test's name.
inline std::string signalName(int signo) {
  if (signo >= SIGRTMIN && signo <= SIGRTMAX) {
    if (signo == SIGRTMIN) return "SIGRTMIN";
    return signo == SIGRTMAX ? "SIGRTMAX" : "SIGRTMIN_" + std::to_string(signo - SIGRTMIN);
  }
  const char* abbreviation = ::sigabbrev_np(signo);
  return abbreviation != nullptr ? "SIG" + std::string(abbreviation) : std::to_string(signo);
}

}  // namespace qz::testing
