#pragma once
// Interrupts (Ctrl-C, SIGTERM, SIGHUP) leave the terminal in its own colours.

namespace qz {

void installInterruptHandlers();
// Called whenever a colour is set, so that an interrupt knows to reset it.
void markTerminalColoured();

}  // namespace qz
