#include "run/error_stop.h"

#include <cstring>

#include "run/visible_text.h"

namespace qz {

std::string systemReason(int error) {
  char buffer[256];
  // The GNU strerror_r: safe in the worker threads that write files too.
  return ::strerror_r(error, buffer, sizeof buffer);
}

std::string grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

namespace {

// What a shell would take apart or change in a word.
bool needsQuotes(std::string_view name) {
  if (name.empty()) return true;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= ' ' || c == 127 || std::strchr("'\"\\$`*?[]{}()<>|&;#~!", ch) != nullptr) return true;
  }
  return false;
}

std::string quoted(std::string_view name, bool always = false) {
  if (!always && !needsQuotes(name)) return std::string(name);
  std::string word = "'";
  for (const char c : name) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

}  // namespace

std::string tooLargeReason(std::uint64_t bytes, std::uint64_t most, std::string_view what) {
  return grouped(bytes) + " bytes, more than the " + grouped(most) + " " + std::string(what);
}

// A name that holds control characters stays quoted once they are shown:
// it needed the quotes as it was typed.
std::string concernLine(std::string_view program, const Concern& concern) {
  const std::string name = quoted(visibleName(concern.name), needsQuotes(concern.name));
  return std::string(program) + ": " + name + ": " + concern.reason;
}

}  // namespace qz
