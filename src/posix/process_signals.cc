#include "posix/process_signals.h"

#include <optional>

#include "posix/signals.h"

namespace qz {

namespace {
// The holds of this thread through the interface, and the one hold that
// stands for them.
thread_local int tHolds = 0;
thread_local std::optional<HeldEndingSignals> tHeld;
}  // namespace

void ProcessSignals::hold() {
  if (tHolds++ == 0) tHeld.emplace();
}

void ProcessSignals::release() {
  if (--tHolds == 0) tHeld.reset();
}

}  // namespace qz
