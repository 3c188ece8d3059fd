#pragma once
// The system's clock, in local time.

#include "platform/clock.h"

namespace qz {

// The setting kClockSetting when it holds a date and time, else the local time.
class RealClock final : public Clock {
 public:
  DateTime now() override;
};

}  // namespace qz
