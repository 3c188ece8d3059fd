#pragma once
// Which signals end a run, and how. Every signal that a program may catch
// and whose default action ends the process is an ending signal: Ctrl-C,
// Ctrl-\, SIGTERM and a hang-up, and as much the user's signals, the
// timers, a processor-time limit (SIGXCPU), a power failure and the
// real-time signals. A run may hold them back while a file must not be
// left half written. The signals of a program fault (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS) cannot wait: they end the
// program as they would have, once its new files are removed. SIGPIPE and
// SIGXFSZ are ignored by every program (a failed write says it), and the
// rest stop, continue or do nothing.

#include <signal.h>

#include <span>

namespace qz {

std::span<const int> endingSignals();
std::span<const int> faultSignals();

// The ending signals as a set, for a signal mask.
const sigset_t& endingSignalSet();

}  // namespace qz
