// The check of --strict: the first line of a plain text that would not
// decipher as it was, line ends aside, found wherever the text is cut into
// the pieces that it is read in.
#include "textcipher/strict_check.h"

#include <gtest/gtest.h>

#include <string>

namespace qz {
namespace {

struct CheckCase {
  const char* label;
  std::string text;
  std::optional<std::string> finding;
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.label; }

const std::string kTab = "holds a tab, which deciphers as another character";
const std::string kLong = "is longer than 255 characters, and deciphers as more than one line";
std::string code(int c) {
  return "holds the character of code " + std::to_string(c) + ", outside the printable codes 32 to 126, which deciphers as another";
}

const CheckCase kCases[] = {
    {"Empty", "", std::nullopt},
    {"EveryPrintableCode", [] { std::string s; for (int c = 32; c <= 126; ++c) s += static_cast<char>(c); return s; }(), std::nullopt},
    {"AllKindsOfLineEnds", "a\r\nb\rc\nd\r\r\n\n", std::nullopt},
    {"LineOf255", std::string(255, 'x') + "\r\n" + std::string(255, 'y'), std::nullopt},
    {"LineOf256AfterCRLF", "a\r\n" + std::string(256, 'y'), "line 2 " + kLong},
    // CR LF is one line end, CR CR two.
    {"TabAfterCRLF", "a\r\n\tb", "line 2 " + kTab},
    {"TabAfterTwoCRs", "a\r\r\tb", "line 3 " + kTab},
    {"TabAfterLFCR", "a\n\r\tb", "line 3 " + kTab},
    {"Delete", "ok\r\nok\r\n\x7f", "line 3 " + code(127)},
    {"EscapeFirst", "\x1b[0m\r\n\t", "line 1 " + code(27)},
    {"FirstOfTwo", std::string(300, 'z') + "\r\n\t", "line 1 " + kLong},
};

class PlainText : public ::testing::TestWithParam<CheckCase> {};

TEST_P(PlainText, FirstChangedLineInAnyPieces) {
  const CheckCase& c = GetParam();
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, c.text.size() + 1}) {
    PlainTextCheck check;
    for (std::size_t at = 0; at < c.text.size(); at += piece) check.add(std::string_view(c.text).substr(at, piece));
    EXPECT_EQ(check.finding(), c.finding) << "pieces of " << piece;
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, PlainText, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace qz
