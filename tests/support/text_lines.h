#pragma once
// Lines as one text, for comparing a program's lines with what it shows.

#include <string>
#include <vector>

namespace qz::testing {

// Each line followed by a line end.
inline std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

}  // namespace qz::testing
