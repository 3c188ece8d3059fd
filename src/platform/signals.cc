#include "platform/signals.h"

#include <csignal>
#include <initializer_list>
#include <unistd.h>

namespace qz {

namespace {

volatile std::sig_atomic_t gColoured = 0;

void onInterrupt(int signo) {
  if (gColoured) {
    static const char kReset[] = "\x1b[0m\n";
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, kReset, sizeof kReset - 1);
  }
  std::signal(signo, SIG_DFL);
  std::raise(signo);
}

}  // namespace

void installInterruptHandlers() {
  for (const int signo : {SIGINT, SIGTERM, SIGHUP}) std::signal(signo, onInterrupt);
  std::signal(SIGPIPE, SIG_IGN);
}

void markTerminalColoured() { gColoured = 1; }

}  // namespace qz
