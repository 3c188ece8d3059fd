#include "console/numeric_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qz {

namespace {

// A non-zero magnitude rounded to `significant` digits, written in fixed
// notation when at most `significant` digits stand before the point and the
// last digit lies at most `significant` places after it; otherwise as
// d.dddE+xx (exponent letter given).
std::string realDigits(double magnitude, int significant, char exponentLetter) {
  if (magnitude == 0.0) return "0";
  if (!std::isfinite(magnitude)) return std::isnan(magnitude) ? "NaN" : "Inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", significant - 1, magnitude);
  // buf: d.ddddde[+-]xx
  std::string digits;
  const char* p = buf;
  for (; *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  const int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int n = static_cast<int>(digits.size());

  const int lastPlace = n - 1 - exponent;  // places after the point of the last digit
  if (exponent < significant && lastPlace <= significant) {
    if (exponent >= 0) {
      std::string out;
      if (n <= exponent + 1) {
        out = digits + std::string(static_cast<size_t>(exponent + 1 - n), '0');
      } else {
        out = digits.substr(0, static_cast<size_t>(exponent + 1)) + "." +
              digits.substr(static_cast<size_t>(exponent + 1));
      }
      return out;
    }
    return "." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  }
  std::string out = digits.substr(0, 1);
  if (n > 1) out += "." + digits.substr(1);
  char exp[16];
  std::snprintf(exp, sizeof exp, "%c%c%02d", exponentLetter, exponent < 0 ? '-' : '+',
                std::abs(exponent));
  return out + exp;
}

std::string withSign(bool negative, const std::string& digits) {
  return (negative ? "-" : " ") + digits + " ";
}

}  // namespace

std::string numericText(std::int64_t value) {
  const bool negative = value < 0;
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return withSign(negative, std::to_string(magnitude));
}

std::string numericText(float value) {
  return withSign(value < 0, realDigits(std::fabs(static_cast<double>(value)), 7, 'E'));
}

std::string numericText(double value) {
  return withSign(value < 0, realDigits(std::fabs(value), 16, 'D'));
}

std::string zoneFilled(std::string text) {
  text.append(14 - text.size() % 14, ' ');
  return text;
}

}  // namespace qz
