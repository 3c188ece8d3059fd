#include "platform/signals.h"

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

// Only async-signal-safe calls: tcsetattr, write, sigaction, raise.
void onInterrupt(int signo) {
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

HeldEndingSignals::HeldEndingSignals() {
  sigset_t held;
  ::sigemptyset(&held);
  for (const int signo : kEndingSignals) ::sigaddset(&held, signo);
  ::pthread_sigmask(SIG_BLOCK, &held, &before_);
}

void HeldEndingSignals::release() {
  if (!held_) return;
  held_ = false;
  ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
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
