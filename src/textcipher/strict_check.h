#pragma once
// Whether a plain text comes back from its encipherment as it was, its line
// ends aside: only lines of the printable codes 32 to 126 (no tab, no
// control character, no NUL, no byte above 126), none longer than the 255
// characters that the reading keeps in one line, decipher as they were
// read. The bytes are taken as the text reader cuts them into lines (a CR,
// a lone LF or CR LF ends a line).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace qz {

class PlainTextCheck {
 public:
  // The next bytes of the text.
  void add(std::string_view bytes);
  // What the first line that would not come back holds, "line N holds a
  // tab, ..."; nothing when every line comes back.
  const std::optional<std::string>& finding() const { return finding_; }

 private:
  void found(std::string reason);

  std::uint64_t line_ = 1;
  std::size_t length_ = 0;
  bool afterCR_ = false;
  std::optional<std::string> finding_;
};

// The check over the bytes of a text input, read to its end.
std::optional<std::string> firstChangedLine(TextInput& input);

}  // namespace qz
