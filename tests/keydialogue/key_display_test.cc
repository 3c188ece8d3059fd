// The key display: label, 16-character fields, 4 fields on a group's first
// line and 5 on every further one, then the closing line and the pause.

#include <gtest/gtest.h>

#include "keydialogue/key_fixture.h"

namespace qz::keytest {
namespace {

// A seed's field: the sign blank and the digits, filled with blanks or cut to 16.
std::string field(std::uint64_t v) {
  std::string f = " " + std::to_string(v);
  f.resize(16, ' ');
  return f;
}

// The group's lines, with fields per line as given.
std::string group(const std::string& label, const std::vector<std::uint64_t>& seeds,
                  const std::vector<int>& perLine) {
  std::string out = label;
  std::size_t next = 0;
  for (std::size_t line = 0; line < perLine.size(); ++line) {
    for (int i = 0; i < perLine[line]; ++i) out += field(seeds.at(next++));
    out += "\n";
  }
  EXPECT_EQ(next, seeds.size());
  return out + "\n";
}

std::string display(const Program& p, const KeySet& k, const std::vector<int>& bLines,
                    const std::vector<int>& cLines) {
  return titleScreen(p) + "The following Numeric Keys/Seeds were generated:\n\n\n" +
         "     ( A ) :     " + std::to_string(k.a) + " \n\n" +
         group("     ( B ) :    ", groupB(k), bLines) +
         group("     ( C ) :    ", groupC(k), cLines) +
         " --- To Print this screen depress 'Shift PrtSc' ---\n" + kPauseScreen;
}

KeySet seeds(int nB, int nC) {
  KeySet k;
  k.nB = nB;
  k.nC = nC;
  k.a = 2147483647;
  for (int j = 1; j <= nB; ++j) k.b[j] = static_cast<std::uint64_t>(j) * 111;
  for (int j = 1; j <= nC; ++j) k.c[j] = static_cast<std::uint64_t>(j) * 45678901;
  k.b[2] = 0;
  k.c[5] = 1099511627775;     // 2^40 - 1, the widest seed the programs make
  k.c[6] = 9007199254740991;  // 16 digits, from a key file: the field is cut
  return k;
}

TEST(KeyDisplay, LowSizes) {
  KeyFixture f;
  f.material.keys = seeds(11, 47);
  f.replies({""});
  f.entry.keyDisplay();
  EXPECT_EQ(f.screen(), display(kText, f.material.keys, {4, 5, 2}, {4, 5, 5, 5, 5, 5, 5, 5, 5, 3}));
  EXPECT_TRUE(f.t.terminal.scriptDone());
}

TEST(KeyDisplay, HighSizesInTheBinaryProgram) {
  KeyFixture f(kBinary);
  f.material.keys = seeds(7, 17);
  f.replies({""});
  f.entry.keyDisplay();
  EXPECT_EQ(f.screen(), display(kBinary, f.material.keys, {4, 3}, {4, 5, 5, 3}));
}

TEST(KeyDisplay, FirstLineWrittenOut) {
  KeyFixture f;
  f.material.keys = seeds(7, 17);
  f.replies({""});
  f.entry.keyDisplay();
  // Label of 16 and four fields: exactly 80 columns.
  const std::string b =
      "     ( B ) :     111             0               333             444            \n"
      " 555             666             777            \n";
  EXPECT_NE(f.screen().find(b), std::string::npos);
  EXPECT_NE(f.screen().find(" 1099511627775   900719925474099 "), std::string::npos);
}

}  // namespace
}  // namespace qz::keytest
