#pragma once
// The signals that end a program (Ctrl-C, Ctrl-\, SIGTERM, SIGHUP and the
// others of endingSignals(), and those of a program fault) leave the
// terminal as it was found: its own colours and, during a password, its own
// input modes; and they remove the new files that were being written. The
// program then ends by the same signal, so its status is 128 + the signal's
// number.

#include <signal.h>

#include <csignal>
#include <optional>
#include <string>

#include "posix/ending_signal_list.h"

struct termios;

namespace qz {

// Catches the ending signals and the fault signals, but for one that the
// program was started with ignored (and an ending one that a tool in the
// process handles before the program starts).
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
// which the signals cannot wait. A fault signal removes it too. The file is
// the one of that name in the folder open as `folder`, which stays open
// meanwhile; the two are kept in a small table that the signal handler
// reads. Should the table be full, the ending signals are held back instead
// while this lives.
class RemovedOnEndingSignal {
 public:
  RemovedOnEndingSignal(int folder, const std::string& name);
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
