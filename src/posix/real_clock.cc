/*
 * Takes the time from an environment setting if that parses, else from the system clock.
 */
#include "posix/real_clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace qz {

DateTime RealClock::now() {
  if (const char* fixed = std::getenv(kClockSetting)) {
    DateTime t;
    // Month first, as in 12-31-2024 23:59:00; fewer than six numbers fall through to the clock.
    if (std::sscanf(fixed, "%d-%d-%d %d:%d:%d", &t.month, &t.day, &t.year, &t.hour, &t.minute,
                    &t.second) == 6) {
      return t;
    }
  }
  const std::time_t seconds = std::time(nullptr);
  std::tm local{};
  localtime_r(&seconds, &local);
  DateTime t;
  // tm_mon counts from 0, tm_year from 1900: January 2025 arrives as 0 and 125.
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.year = local.tm_year + 1900;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  return t;
}

}  // namespace qz
