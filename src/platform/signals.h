#pragma once
// The signals that end a program from outside (Ctrl-C, Ctrl-\, SIGTERM,
// SIGHUP) leave the terminal in its own colours. The program then ends by
// the same signal, so its status is 128 + the signal's number.

#include <array>
#include <csignal>

namespace qz {

// The signals that installInterruptHandlers catches, unless the program was
// started with one of them ignored.
inline constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

void installInterruptHandlers();
// Called whenever a colour is set, so that an interrupt knows to reset it.
void markTerminalColoured();


}  // namespace qz
