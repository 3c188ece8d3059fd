#include "platform/clock.h"

#include <cstdio>

namespace qz {

std::string DateTime::date() const {
  char buf[16];
  // The remainder holds the year to four digits: 12026 prints as 2026.
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", month % 100, day % 100, year % 10000);
  return buf;
}

std::string DateTime::time() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour % 100, minute % 100, second % 100);
  return buf;
}

}  // namespace qz
