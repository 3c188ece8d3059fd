/*
 * Turns one keyboard line into an item, and an item into a number. parseItem settles blanks,
 * quotes and commas, and its ItemReply then goes to one of the number parsers. These let
 * normalNumber check the syntax before strtof or strtod sees the text, and the 16-bit forms take
 * the result of parseDouble and make it whole. Nothing is printed or kept here: the outcome
 * travels back in the status fields, and the caller decides what to ask again.
 */
#include "console/reply.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace qz {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Checks the number syntax and gives the text in the form strtod reads
// (exponent letter E). Empty when the text is not a number.
std::optional<std::string> normalNumber(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) out += text[i++];
  std::size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    out += text[i++];
    ++digits;
  }
  if (i < text.size() && text[i] == '.') {
    out += text[i++];
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      out += text[i++];
      ++digits;
    }
  }
  // One digit on either side of the point is enough: ".5" and "5." pass, while "." and "+" alone
  // stop here.
  if (digits == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    // strtod does not know the exponent letter D, so every form is written as e: "2.5d3" becomes
    // "2.5e3" and gives 2500.
    out += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) out += text[i++];
    std::size_t expDigits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      out += text[i++];
      ++expDigits;
    }
    if (expDigits == 0) return std::nullopt;
  }
  // Anything left over refuses the whole text. In "0x10" the scan stops at the x, so strtod never
  // gets to read it as hexadecimal.
  if (i != text.size()) return std::nullopt;
  return out;
}

template <typename T, typename Convert>
NumberReply<T> parseReal(const ItemReply& item, Convert convert) {
  if (item.status == ReplyStatus::Refused || item.quoted) return {NumberStatus::NotANumber, T{}};
  if (item.text.empty()) return {NumberStatus::Ok, T{}};
  const auto normal = normalNumber(item.text);
  if (!normal) return {NumberStatus::NotANumber, T{}};
  const T value = convert(normal->c_str());
  // normalNumber lets no spelled-out infinity through, so an infinite result can only come from a
  // magnitude too large for T. A magnitude too small is not refused.
  if (std::isinf(value)) return {NumberStatus::Overflow, T{}};
  return {NumberStatus::Ok, value};
}

template <typename Whole>
NumberReply<std::int16_t> parseInt16(const ItemReply& item, Whole whole) {
  const NumberReply<double> real = parseDouble(item);
  if (real.status != NumberStatus::Ok) return {real.status, 0};
  const double w = whole(real.value);
  // Tested after rounding and before the cast, which is undefined for values out of range. 32767.5
  // rounds to 32768 and overflows, while its floor, 32767, still fits.
  if (w < -32768.0 || w > 32767.0) return {NumberStatus::Overflow, 0};
  return {NumberStatus::Ok, static_cast<std::int16_t>(w)};
}

}  // namespace

ItemReply parseItem(std::string_view line) {
  // Only a line without any characters is Empty. A line of blanks goes on and becomes an Item with
  // empty text, which the number parsers read as 0.
  if (line.empty()) return {ReplyStatus::Empty, {}, false};
  std::size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  line.remove_prefix(i);
  if (!line.empty() && line.front() == '"') {
    const std::size_t close = line.find('"', 1);
    // Without a closing quote the rest of the line is the item, trailing blanks included.
    if (close == std::string_view::npos) {
      return {ReplyStatus::Item, std::string(line.substr(1)), true};
    }
    for (std::size_t k = close + 1; k < line.size(); ++k) {
      if (!isBlank(line[k])) return {ReplyStatus::Refused, {}, false};
    }
    return {ReplyStatus::Item, std::string(line.substr(1, close - 1)), true};
  }
  if (line.find(',') != std::string_view::npos) return {ReplyStatus::Refused, {}, false};
  while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
  return {ReplyStatus::Item, std::string(line), false};
}

NumberReply<float> parseSingle(const ItemReply& item) {
  return parseReal<float>(item, [](const char* s) { return std::strtof(s, nullptr); });
}

NumberReply<double> parseDouble(const ItemReply& item) {
  return parseReal<double>(item, [](const char* s) { return std::strtod(s, nullptr); });
}

NumberReply<std::int16_t> parseRoundedInt16(const ItemReply& item) {
  return parseInt16(item, [](double v) { return std::round(v); });
}

NumberReply<std::int16_t> parseFlooredInt16(const ItemReply& item) {
  return parseInt16(item, [](double v) { return std::floor(v); });
}

}  // namespace qz
