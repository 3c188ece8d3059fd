/*
 * Finds the first line of a plain text that would not survive enciphering and deciphering.
 * PlainTextCheck takes the bytes in portions and keeps its place in the text between them;
 * firstChangedLine feeds it from an input until it has a finding or no more bytes come.
 */
#include "textcipher/strict_check.h"

#include <array>

#include "run/secure_zero.h"
#include "textcipher/line_core.h"

namespace qz {

void PlainTextCheck::found(std::string reason) {
  finding_ = "line " + std::to_string(line_) + " " + std::move(reason);
}

void PlainTextCheck::add(std::string_view bytes) {
  for (const char ch : bytes) {
    if (finding_) return;
    const auto c = static_cast<unsigned char>(ch);
    // afterCR_ outlives the call, so a CR LF split between two portions still counts as one line
    // end.
    if (c == '\n' && afterCR_) {
      afterCR_ = false;
      continue;
    }
    afterCR_ = c == '\r';
    if (c == '\r' || c == '\n') {
      ++line_;
      length_ = 0;
      continue;
    }
    if (c == '\t') {
      found("holds a tab, which deciphers as another character");
    } else if (!isPrintable(c)) {
      found("holds the character of code " + std::to_string(c) +
            ", outside the printable codes 32 to 126, which deciphers as another");
    } else if (++length_ > kMaxLine) {
      // Reached at the 256th character of a line: 255 still fit.
      found("is longer than 255 characters, and deciphers as more than one line");
    }
  }
}

std::optional<std::string> firstChangedLine(TextInput& input) {
  PlainTextCheck check;
  std::array<char, 64 * 1024> buffer;
  while (!check.finding()) {
    const std::size_t n = input.readBytes(buffer).value_or(0);
    if (n == 0) break;
    check.add(std::string_view(buffer.data(), n));
  }
  // The buffer held plain text.
  secureZero(buffer.data(), buffer.size());
  return check.finding();
}

}  // namespace qz
