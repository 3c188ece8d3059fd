#include "posix/signals.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace qz {

namespace {

volatile std::sig_atomic_t gColoured = 0;
volatile std::sig_atomic_t gModesHeld = 0;
termios gOriginalModes{};

// The files that an ending signal removes, each a name in a folder held
// open. A slot's entry is complete before the slot is marked in use, and the
// mark is cleared before the entry is reused, so the handler never sees half
// of one.
constexpr int kRemovalSlots = 4;
struct Removal {
  int folder;
  char name[NAME_MAX + 1];
};
std::atomic<bool> gRemovalInUse[kRemovalSlots];
Removal gRemoval[kRemovalSlots];
static_assert(std::atomic<bool>::is_always_lock_free, "read by a signal handler");

int claimRemoval(int folder, const std::string& name) {
  if (name.size() > NAME_MAX) return -1;
  for (int slot = 0; slot < kRemovalSlots; ++slot) {
    if (gRemovalInUse[slot].load(std::memory_order_acquire)) continue;
    gRemoval[slot].folder = folder;
    name.copy(gRemoval[slot].name, name.size());
    gRemoval[slot].name[name.size()] = '\0';
    gRemovalInUse[slot].store(true, std::memory_order_release);
    return slot;
  }
  return -1;
}

// What a fault signal did before the program caught it (the default, or a
// sanitizer's report), put back once the program has cleaned up.
struct sigaction gBeforeFault[NSIG];

// Only async-signal-safe calls: unlinkat, tcsetattr, write.
void cleanUp() {
  for (int slot = 0; slot < kRemovalSlots; ++slot) {
    if (gRemovalInUse[slot].load(std::memory_order_acquire)) {
      ::unlinkat(gRemoval[slot].folder, gRemoval[slot].name, 0);
    }
  }
  if (gModesHeld) ::tcsetattr(STDIN_FILENO, TCSANOW, &gOriginalModes);
  if (gColoured) {
    static const char kReset[] = "\x1b[0m\n";
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, kReset, sizeof kReset - 1);
  }
}

// The signal is raised again with the action it had before: delivered once
// the handler returns and the signal is unblocked, it ends the program as
// it would have. A fault raised by the processor is raised again by the
// instruction too, whose next run meets that action.
void endAs(int signo, const struct sigaction& action) {
  ::sigaction(signo, &action, nullptr);
  std::raise(signo);
}

void onEndingSignal(int signo) {
  cleanUp();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  endAs(signo, fallback);
}

void onFault(int signo) {
  cleanUp();
  endAs(signo, gBeforeFault[signo]);
}

// A signal that whoever started the program ignores (nohup, a background
// job of a script) stays ignored: it was meant not to end the program.
bool startedIgnored(int signo, struct sigaction& inherited) {
  return ::sigaction(signo, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN;
}

// An ending signal is caught only where it would end the program as it
// is: not when ignored, nor when a tool in the process handles it before
// the program starts (a profiler's SIGPROF).
bool endsByDefault(int signo) {
  struct sigaction now {};
  return ::sigaction(signo, nullptr, &now) == 0 && now.sa_handler == SIG_DFL;
}

}  // namespace

void installInterruptHandlers() {
  struct sigaction handler {};
  handler.sa_flags = SA_RESTART;
  // A second signal waits until the first one's handler is done.
  handler.sa_mask = endingSignalSet();
  handler.sa_handler = onEndingSignal;
  for (const int signo : endingSignals()) {
    if (endsByDefault(signo)) ::sigaction(signo, &handler, nullptr);
  }
  handler.sa_handler = onFault;
  for (const int signo : faultSignals()) {
    struct sigaction before {};
    if (startedIgnored(signo, before)) continue;
    // Installed twice, the handler is not what came before it.
    if (before.sa_handler != onFault) gBeforeFault[signo] = before;
    ::sigaction(signo, &handler, nullptr);
  }
  std::signal(SIGPIPE, SIG_IGN);
}

void markTerminalColoured() { gColoured = 1; }

namespace {
// The holds of this thread, and its signal mask before the first of them.
thread_local int tHolds = 0;
thread_local sigset_t tBeforeHolds;
}  // namespace

HeldEndingSignals::HeldEndingSignals() {
  if (tHolds++ > 0) return;
  ::pthread_sigmask(SIG_BLOCK, &endingSignalSet(), &tBeforeHolds);
}

void HeldEndingSignals::release() {
  if (!held_) return;
  held_ = false;
  if (--tHolds == 0) ::pthread_sigmask(SIG_SETMASK, &tBeforeHolds, nullptr);
}

RemovedOnEndingSignal::RemovedOnEndingSignal(int folder, const std::string& name) {
  // Claimed with the signals held, so that the handler never runs on this
  // thread while the table changes under it; with the table full the hold
  // stays.
  held_.emplace();
  slot_ = claimRemoval(folder, name);
  if (slot_ >= 0) held_.reset();
}

void RemovedOnEndingSignal::release() {
  if (slot_ >= 0) gRemovalInUse[slot_].store(false, std::memory_order_release);
  slot_ = -1;
  held_.reset();
}

void holdTerminalModes(const struct termios& original) {
  gOriginalModes = original;
  std::atomic_signal_fence(std::memory_order_release);
  gModesHeld = 1;
}

void releaseTerminalModes() {
  gModesHeld = 0;
  std::atomic_signal_fence(std::memory_order_release);
}

}  // namespace qz
