#pragma once
// The colours that Terminal::setColours takes, by name.

namespace qz {

// The IBM text-mode colour numbers: eight colours, their bright forms kBright
// above them, and kBlink added to a foreground to make it blink.
namespace colour {
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGrey = 7;
inline constexpr int kBright = 8;
inline constexpr int kDarkGrey = 8;
inline constexpr int kBrightBlue = 9;
inline constexpr int kBrightGreen = 10;
inline constexpr int kBrightCyan = 11;
inline constexpr int kBrightRed = 12;
inline constexpr int kBrightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kBrightWhite = 15;
inline constexpr int kBlink = 16;
}  // namespace colour

// The terminal's own colours: light grey on black.
inline constexpr int kDefaultForeground = colour::kLightGrey;
inline constexpr int kDefaultBackground = colour::kBlack;

}  // namespace qz
