#pragma once
// The signals that end a program from outside (Ctrl-C, Ctrl-\, SIGTERM,
// SIGHUP) leave the terminal as it was found: its own colours and, during a
// password, its own input modes. The program then ends by the same signal,
// so its status is 128 + the signal's number.

#include <signal.h>

#include <array>
#include <csignal>
#include <optional>
#include <string>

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
// pending one arrives when the last hold of the thread ends, in whatever
// order the holds end. A thread started meanwhile keeps the hold for its
// whole life, so that a signal always reaches the thread that may be holding
// it back (a file half replaced) and never a helper.
class HeldEndingSignals {
 public:
  HeldEndingSignals();
  ~HeldEndingSignals() { release(); }
  HeldEndingSignals(const HeldEndingSignals&) = delete;
  HeldEndingSignals& operator=(const HeldEndingSignals&) = delete;
  void release();

 private:
  bool held_ = true;
};

// A new file that an ending signal removes before the program ends, for as
// long as this lives: a replacement written through a whole run, during
// which the signals cannot wait. The path is kept in a small table that the
// signal handler reads; should the table be full, the signals are held back
// instead while this lives.
class RemovedOnEndingSignal {
 public:
  explicit RemovedOnEndingSignal(const std::string& path);
  ~RemovedOnEndingSignal() { release(); }
  RemovedOnEndingSignal(const RemovedOnEndingSignal&) = delete;
  RemovedOnEndingSignal& operator=(const RemovedOnEndingSignal&) = delete;
  // The signal no longer removes the file (it has been renamed or removed).
  void release();

 private:
  int slot_ = -1;
  std::optional<HeldEndingSignals> held_;
};

void holdTerminalModes(const struct termios& original);
void releaseTerminalModes();

}  // namespace qz
