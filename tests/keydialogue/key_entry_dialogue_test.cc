// The key entry dialogue: title screen, the six start lines, the key type and
// security level questions, and the first screen of the entry they select.

#include <gtest/gtest.h>

#include "keydialogue/key_fixture.h"
#include "run/error_stop.h"

namespace qz::keytest {
namespace {

// Goes by the address of the key table, not by the program's name. The helpers below use it to
// pick the wording and the blank lines that differ between the two programs.
bool isBinary(const Program& p) { return p.keys == &kBinaryKeys; }

// With colour on, each change of colour stands in the screen text as a braced triple: {10,9,1}
// comes before the first start line and {15,9,1} before the sixth.
std::string startLines(const Program& p, bool colour) {
  const std::string line = isBinary(p) ? "K V E L T A R 1 ......SuperEncipherment......"
                                       : "K V E L T A R 2 ......Textual SuperEncipherment......";
  std::string out;
  for (int c = 10; c <= 15; ++c) {
    if (colour) out += "{" + std::to_string(c) + ",9,1}";
    out += line + "\n";
  }
  // The sixth line already set 15, yet the triple is expected once more, ahead of the blank lines.
  if (colour) out += "{15,9,1}";
  return out + std::string(isBinary(p) ? 6 : 5, '\n');
}

// Colour surrounds only the letter to type. The {15,9,1} after it puts back the colour that the
// start lines ended with.
std::string keyTypeQuestion(bool colour, const std::string& answer) {
  const auto letter = [&](const std::string& l) {
    return colour ? "{13,0,0}" + l + "{15,9,1}" : l;
  };
  const std::string numeric = "    Numeric; Number Only key " + letter("N") + "\n";
  const std::string alphanumeric = "    Alphabetic; alphanumeric " + letter("A") + "\n";
  return " Enter the type of KEY desired\n" + numeric + alphanumeric + " (N or A) ? " + answer +
         "\n";
}

// The numeric wording has one blank before (H or L) and the alphanumeric wording two, because its
// sentence ends in a blank of its own.
std::string levelQuestion(const Program& p, bool clear, bool numeric, const std::string& answer) {
  return titleScreen(p, clear) + (isBinary(p) ? "\n" : "") +
         " There are two(2) levels of Security HIGH and LOW\n" +
         (numeric ? " Enter H for HIGH or L for LOW" : " Enter H for HIGH or L for LOW ") +
         " (H or L) ? " + answer + "\n";
}

// What the selected entry shows up to its first reply.
std::string entryStart(const Program& p, bool clear, bool numeric, bool high) {
  if (numeric && high) {
    return std::string(
               "\n You have Selected HIGH security\n\n"
               " You must enter  25  key numbers between 1 and 2,147,483,646\n") +
           (isBinary(p) ? " A( 1 ) ? ? " : " A(1) ? ? ");
  }
  // The one entry that begins with a title screen again, so clear matters only in this branch.
  if (!numeric && high) {
    return titleScreen(p, clear) + " You must enter 3 long PASSWORDS of alphanumeric data\n" +
           " (A) Enter Password of at least (MIN)  6  Chars\n" +
           std::string(isBinary(p) ? 1 : 2, '\n') +
           "               \n"
           "         123456\n"
           "         ......\n"
           "Password:";
  }
  return std::string(" LOW Level of Security Selected\n\n") +
         (numeric ? " You must now enter SEVEN (7) KEY numbers as indicated:\n\n"
                    "[ 1 ] Enter a NUMBER between 1 and 9,999,999 ? "
                  : " You must now enter SEVEN (7) key Alphanumerics as indicated:\n\n"
                    "[ 1 ] Enter Password: ");
}

struct DialogueCase {
  const char* label;
  const Program* program;
  bool colour;
  bool clear;
  const char* type;   // reply to the key type question
  const char* level;  // reply to the security level question
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DialogueCase; without it a failing case is printed as raw bytes.
void PrintTo(const DialogueCase& c, std::ostream* os) { *os << c.label; }

class KeyEntryScreens : public ::testing::TestWithParam<DialogueCase> {};

// The replies end after the level question, so the run stops at the first
// question of the selected entry ("Input past end") with its screen shown.
TEST_P(KeyEntryScreens, UpToTheFirstQuestionOfTheEntry) {
  const DialogueCase& c = GetParam();
  KeyFixture f(*c.program, c.colour, c.clear);
  f.replies({c.type, c.level});
  EXPECT_THROW(f.entry.keyEntryDialogue(), ErrorStop);

  // Made into a string first, since == on two const char* compares addresses, not text.
  const bool numeric = std::string(c.type) == "N";
  const bool high = std::string(c.level) == "H";
  EXPECT_EQ(f.screen(), titleScreen(*c.program, c.clear) + startLines(*c.program, c.colour) +
                            keyTypeQuestion(c.colour, c.type) +
                            levelQuestion(*c.program, c.clear, numeric, c.level) +
                            entryStart(*c.program, c.clear, numeric, high));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyEntryScreens,
    ::testing::Values(DialogueCase{"TextColourNumericHigh", &kText, true, true, "N", "H"},
                      DialogueCase{"TextPlainNumericLow", &kText, false, false, "N", "L"},
                      DialogueCase{"TextPlainAlphanumericHigh", &kText, false, false, "A", "H"},
                      DialogueCase{"TextColourAlphanumericLow", &kText, true, false, "A", "L"},
                      DialogueCase{"BinaryColourAlphanumericHigh", &kBinary, true, false, "A", "H"},
                      DialogueCase{"BinaryPlainNumericHigh", &kBinary, false, true, "N", "H"},
                      DialogueCase{"BinaryPlainAlphanumericLow", &kBinary, false, false, "A", "L"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(KeyEntryDialogue, HighNumericKeepsSizesAndShowsNoKeyDisplay) {
  KeyFixture f;
  f.replies({"N", "H", "5"});
  // The reply for A and these 24 make the 25 keys: 101 to 107 fill b[1] to b[7], and 108 to 124
  // fill c[1] to c[17].
  for (int i = 1; i <= 24; ++i) f.replies({std::to_string(100 + i)});
  f.entry.keyEntryDialogue();
  EXPECT_TRUE(f.t.terminal.scriptDone());
  const KeySet& k = f.material.keys;
  EXPECT_EQ(k.nB, 7);
  EXPECT_EQ(k.nC, 17);
  EXPECT_EQ(k.a, 5u);
  EXPECT_EQ(k.b[1], 101u);
  EXPECT_EQ(k.b[7], 107u);
  EXPECT_EQ(k.c[1], 108u);
  EXPECT_EQ(k.c[17], 124u);
  EXPECT_EQ(f.screen().find("The following Numeric Keys/Seeds were generated:"), std::string::npos);
  // The echo of the last reply must be the end of the screen: no key display and no pause, which
  // is why the replies have no empty one at the end.
  EXPECT_TRUE(f.screen().ends_with(" C( 17 ) ? 124\n"));
}

TEST(KeyEntryDialogue, HighPasswordsFillAllThreeGroupsThenShowTheKeys) {
  KeyFixture f;
  // The lengths match six characters for each key counted below: 6 for A, 42 = 7 x 6 for B, and 60
  // + 42 = 102 = 17 x 6 for C. The empty reply answers the pause.
  f.replies(
      {"A", "H", "Passwd", std::string(42, 'b'), std::string(60, 'c'), std::string(42, 'd'), ""});
  f.entry.keyEntryDialogue();
  EXPECT_TRUE(f.t.terminal.scriptDone());
  const KeySet& k = f.material.keys;
  EXPECT_EQ(k.nB, 7);
  EXPECT_EQ(k.nC, 17);
  EXPECT_NE(k.a, 0u);
  for (int j = 1; j <= 7; ++j) EXPECT_NE(k.b[j], 0u) << j;
  for (int j = 1; j <= 17; ++j) EXPECT_NE(k.c[j], 0u) << j;
  const std::string& s = f.screen();
  const auto a = s.find(" (A) Enter Password");
  const auto b = s.find(" (B) Enter Password");
  const auto c = s.find(" (C) Enter Password");
  const auto display = s.find("The following Numeric Keys/Seeds were generated:");
  // find gives npos, the largest size_t, for a missing text. A missing (A) or (B) prompt therefore
  // fails its own comparison with the next one, and a missing (C) fails against display; only
  // display needs the separate check against npos.
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(c, display);
  EXPECT_NE(display, std::string::npos);
  EXPECT_TRUE(s.ends_with(kPauseScreen));
}

}  // namespace
}  // namespace qz::keytest
