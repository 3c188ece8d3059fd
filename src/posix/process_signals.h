#pragma once
// The ending signals of this process (posix/signals.h), as Env gives them to
// the programs.

#include "platform/ending_signals.h"

namespace qz {

// Holds them as HeldEndingSignals does, one hold of the thread standing for
// all of its holds through this interface. Keeps nothing of its own: any
// two are the same.
class ProcessSignals final : public EndingSignals {
 public:
  void hold() override;
  void release() override;
};

}  // namespace qz
