#include "posix/signals.h"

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

// The files that an ending signal removes. A slot's path is complete before
// the slot is marked in use, and the mark is cleared before the path is
// reused, so the handler never sees half a path.
constexpr int kRemovalSlots = 4;
std::atomic<bool> gRemovalInUse[kRemovalSlots];
char gRemovalPath[kRemovalSlots][PATH_MAX];
static_assert(std::atomic<bool>::is_always_lock_free, "read by a signal handler");

int claimRemoval(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int slot = 0; slot < kRemovalSlots; ++slot) {
    if (gRemovalInUse[slot].load(std::memory_order_acquire)) continue;
    path.copy(gRemovalPath[slot], path.size());
    gRemovalPath[slot][path.size()] = '\0';
    gRemovalInUse[slot].store(true, std::memory_order_release);
    return slot;
  }
  return -1;
}

// Only async-signal-safe calls: unlink, tcsetattr, write, sigaction, raise.
void onInterrupt(int signo) {
  for (int slot = 0; slot < kRemovalSlots; ++slot) {
    if (gRemovalInUse[slot].load(std::memory_order_acquire)) ::unlink(gRemovalPath[slot]);
  }
  if (gModesHeld) ::tcsetattr(STDIN_FILENO, TCSANOW, &gOriginalModes);
  if (gColoured) {
    static const char kReset[] = "\x1b[0m\n";
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, kReset, sizeof kReset - 1);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(signo, &fallback, nullptr);
  // Delivered with its default action once the handler returns and the
  // signal is unblocked.
  std::raise(signo);
}

}  // namespace

void installInterruptHandlers() {
  struct sigaction handler {};
  handler.sa_handler = onInterrupt;
  handler.sa_flags = SA_RESTART;
  // A second signal waits until the first one's handler is done.
  ::sigemptyset(&handler.sa_mask);
  for (const int signo : kEndingSignals) ::sigaddset(&handler.sa_mask, signo);
  for (const int signo : kEndingSignals) {
    // A signal that whoever started the program ignores (nohup, a background
    // job of a script) stays ignored: it was meant not to end the program.
    struct sigaction inherited {};
    if (::sigaction(signo, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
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
  sigset_t held;
  ::sigemptyset(&held);
  for (const int signo : kEndingSignals) ::sigaddset(&held, signo);
  ::pthread_sigmask(SIG_BLOCK, &held, &tBeforeHolds);
}

void HeldEndingSignals::release() {
  if (!held_) return;
  held_ = false;
  if (--tHolds == 0) ::pthread_sigmask(SIG_SETMASK, &tBeforeHolds, nullptr);
}

RemovedOnEndingSignal::RemovedOnEndingSignal(const std::string& path) {
  // Claimed with the signals held, so that the handler never runs on this
  // thread while the table changes under it; with the table full the hold
  // stays.
  held_.emplace();
  slot_ = claimRemoval(path);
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
