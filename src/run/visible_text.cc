#include "run/visible_text.h"

#include <cstdint>

namespace qz {

namespace {

void appendVisible(std::string& out, unsigned char c) {
  if (c > 127) {
    out += "M-";
    c = static_cast<unsigned char>(c - 128);
  }
  if (c < 32 || c == 127) {
    out += '^';
    out += static_cast<char>(c ^ 64);
  } else {
    out += static_cast<char>(c);
  }
}

// The length of the UTF-8 sequence of a character from U+00A0 on that
// starts text, or 0: a control character, a byte that no sequence starts
// with, or a sequence cut short, too long for its character, or of no
// character.
std::size_t letterLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = code << 6 | (next & 0x3Fu);
  }
  constexpr std::uint32_t kLeast[] = {0, 0, 0xA0, 0x800, 0x10000};
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  if (code < kLeast[length] || surrogate || code > 0x10FFFF) return 0;
  return length;
}

}  // namespace

std::string visibleText(std::string_view text) {
  std::string out;
  for (const char ch : text) appendVisible(out, static_cast<unsigned char>(ch));
  return out;
}

std::string visibleName(std::string_view name) {
  std::string out;
  while (!name.empty()) {
    const std::size_t letter = static_cast<unsigned char>(name[0]) > 127 ? letterLength(name) : 0;
    if (letter > 0) {
      out.append(name.substr(0, letter));
      name.remove_prefix(letter);
    } else {
      appendVisible(out, static_cast<unsigned char>(name[0]));
      name.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace qz
