#pragma once
// Local date and time. QZSUITE_CLOCK="MM-DD-YYYY HH:MM:SS" fixes the clock
// for tests and reproducible runs.

#include <string>

namespace qz {

struct DateTime {
  int month = 1, day = 1, year = 1980;
  int hour = 0, minute = 0, second = 0;

  std::string date() const;  // MM-DD-YYYY
  std::string time() const;  // HH:MM:SS
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime now() = 0;
};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(DateTime at) : at_(at) {}
  DateTime now() override { return at_; }

 private:
  DateTime at_;
};

inline constexpr const char* kClockSetting = "QZSUITE_CLOCK";

}  // namespace qz
