#pragma once
// The signals that end a program from outside (Ctrl-C, Ctrl-\, SIGTERM,
// SIGHUP) leave the terminal as it was found: its own colours and, during a
// password, its own input modes. The program then ends by the same signal,
// so its status is 128 + the signal's number.

#include <signal.h>

#include <array>
#include <csignal>

struct termios;

namespace qz {

// The signals that installInterruptHandlers catches, unless the program was
// started with one of them ignored.
inline constexpr auto kEndingSignals = std::to_array({SIGINT, SIGQUIT, SIGTERM, SIGHUP});

void installInterruptHandlers();
// Called whenever a colour is set, so that an interrupt knows to reset it.
void markTerminalColoured();

// While the keyboard's modes are changed (echo off for a password), the modes
// to put back should a signal end the program before the change is undone.
// Holds the ending signals back on the calling thread while it lives; a
// pending one arrives when the hold ends. A thread started meanwhile keeps
// the hold for its whole life, so that a signal always reaches the thread
// that may be holding it back (a file half replaced) and never a helper.
class HeldEndingSignals {
 public:
  HeldEndingSignals();
  ~HeldEndingSignals() { release(); }
  HeldEndingSignals(const HeldEndingSignals&) = delete;
  HeldEndingSignals& operator=(const HeldEndingSignals&) = delete;
  void release();

 private:
  sigset_t before_;
  bool held_ = true;
};

void holdTerminalModes(const struct termios& original);
void releaseTerminalModes();

}  // namespace qz
