#pragma once
// How numbers are written on the screen and in text files: a sign position
// (a blank, or "-"), the number, and one trailing blank. Single-precision
// values show 7 significant digits, double-precision values 16.

#include <cstdint>
#include <string>

namespace qz {

std::string numericText(std::int64_t value);
std::string numericText(float value);
std::string numericText(double value);

// The text with blanks up to the next print zone: the next column that is a
// multiple of 14, at least one blank.
std::string zoneFilled(std::string text);

}  // namespace qz
