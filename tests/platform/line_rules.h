#pragma once
// The rules of a text file's lines applied to the whole stream at once, one
// byte after another: the reference that the line reader's tests and fuzz
// target compare with. NULs are dropped first, as if the stream did not hold
// them; then CR, CR LF and a lone LF end a line, and a line of 255 characters
// ends there and keeps the line end right after it.

#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace qz::testing {

inline std::vector<std::string> wholeStreamLines(std::string_view stream) {
  std::string s;
  for (const char c : stream) {
    if (c != '\0') s += c;
  }
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < s.size()) {
    std::string line;
    while (i < s.size()) {
      const char c = s[i++];
      if (c == '\n') break;
      if (c == '\r') {
        if (i < s.size() && s[i] == '\n') ++i;
        break;
      }
      line += c;
      if (line.size() == kMaxLine) {
        if (i < s.size() && s[i] == '\r') {
          ++i;
          if (i < s.size() && s[i] == '\n') ++i;
        } else if (i < s.size() && s[i] == '\n') {
          ++i;
        }
        break;
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace qz::testing
