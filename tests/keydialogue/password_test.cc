// Password keys: the seven LOW password entries (carried sum) and the three
// HIGH password entries (header, rulers, two input lines, chunking).

#include <gtest/gtest.h>

#include <array>

#include "keydialogue/key_fixture.h"

namespace qz::keytest {
namespace {

// LOW password entries.

using Passwords = std::array<std::string, 7>;

// Each has at least six characters, the sixth exactly six, so none is refused for its length. The
// last holds a comma, which the numeric entries would not accept.
const Passwords kPasswords = {"correct horse",
                              "battery",
                              "staple!",
                              "Zanzibar 1962",
                              "qwerty uiop",
                              "______",
                              "The last one, with a comma"};

// Entries must run from 1 to 7 on one fixture, as the sum carries over from each to the next.
// Passing the fixture in lets a caller play a second round on the same state.
std::array<float, 7> lowSeeds(const Passwords& pw, KeyFixture& f) {
  std::array<float, 7> seeds{};
  for (int k = 1; k <= 7; ++k) {
    f.replies({pw[static_cast<std::size_t>(k - 1)]});
    seeds[static_cast<std::size_t>(k - 1)] = f.entry.lowPasswordEntry(k);
  }
  return seeds;
}

std::array<float, 7> lowSeeds(const Passwords& pw) {
  KeyFixture f;
  return lowSeeds(pw, f);
}

class LowPasswordLength : public ::testing::TestWithParam<const Program*> {};

// Spaces count towards the length: six of them are taken where five letters are refused. The echo
// shows one star per character.
TEST_P(LowPasswordLength, FiveRefusedSixTaken) {
  const Program& p = *GetParam();
  KeyFixture f(p);
  f.replies({"abcde", "      "});
  f.entry.lowPasswordEntry(1);
  const std::string message = p.keys == &kBinaryKeys ? "*** Password Too SHORT; not > 5"
                                                     : "  *** password too short; not > 5";
  EXPECT_EQ(f.screen(),
            "[ 1 ] Enter Password: *****\n" + message + "\n[ 1 ] Enter Password: ******\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, LowPasswordLength, ::testing::Values(&kText, &kBinary),
                         [](const auto& info) { return std::string(info.param->name); });

Passwords withThirdChanged() {
  Passwords other = kPasswords;
  // The length stays at seven; only the last character differs.
  other[2] = "staple?";
  return other;
}

TEST(LowPasswords, ChangingPasswordThreeLeavesEntriesOneAndTwo) {
  const auto base = lowSeeds(kPasswords);
  const auto changed = lowSeeds(withThirdChanged());
  EXPECT_EQ(changed[0], base[0]);
  EXPECT_EQ(changed[1], base[1]);
  EXPECT_NE(changed[2], base[2]);
}

// The carried sum reaches every later entry: the sums stay exact in single
// precision, so nothing of it is rounded away.
TEST(LowPasswords, ChangingPasswordThreeChangesEntriesFourToSeven) {
  const auto base = lowSeeds(kPasswords);
  const auto changed = lowSeeds(withThirdChanged());
  for (std::size_t k = 3; k < 7; ++k) EXPECT_NE(changed[k], base[k]) << "entry " << k + 1;
}

TEST(LowPasswords, SumStartsAfreshAtEntryOne) {
  KeyFixture f;
  const auto first = lowSeeds(kPasswords, f);
  // The second round meets whatever sum the first one left behind, and agrees only if entry 1
  // starts again without it.
  EXPECT_EQ(lowSeeds(kPasswords, f), first);
}

TEST(LowPasswords, CaseMatters) {
  Passwords capital = kPasswords;
  capital[0] = "Correct horse";
  EXPECT_NE(lowSeeds(capital)[0], lowSeeds(kPasswords)[0]);
}

// Every character's term counts, whatever the weight of its position.
TEST(LowPasswords, CaseMattersAtEveryPosition) {
  KeyFixture f;
  f.replies({"Password", "PAssword", "PasswOrd"});
  // All three are typed as entry 1, where the sum starts afresh, so only the changed letter can
  // make a difference.
  const float seed = f.entry.lowPasswordEntry(1);
  EXPECT_NE(f.entry.lowPasswordEntry(1), seed) << "position 2";
  EXPECT_NE(f.entry.lowPasswordEntry(1), seed) << "position 6";
}

// The reply A selects passwords where N selects numbers, L the LOW level; the empty reply at the
// end answers the key display's pause.
KeySet lowPasswordKeys(const Program& p) {
  KeyFixture f(p);
  f.replies({"A", "L"});
  for (const auto& pw : kPasswords) f.replies({pw});
  f.replies({""});
  f.entry.keyEntryDialogue();
  EXPECT_TRUE(f.t.terminal.scriptDone());
  return f.material.keys;
}

TEST(LowPasswords, DialogueGivesTheSameKeySetInBothPrograms) {
  const KeySet text = lowPasswordKeys(kText);
  EXPECT_EQ(text.nB, 11);
  EXPECT_EQ(text.nC, 47);
  expectSameKeys(text, lowPasswordKeys(kText));
  expectSameKeys(text, lowPasswordKeys(kBinary));
}

// HIGH password entries.

const std::string kR1 = "123456789012345678901234567890123456789012345678901234567890";
// Tens for columns 1 to 60; kR4 holds those for 61 to 120. The units in kR1 and the marks in kR3
// repeat every ten columns and so serve both input lines.
const std::string kR2 = "         1         2         3         4         5         6";
const std::string kR3 = ".........+.........+.........+.........+.........+.........+";
const std::string kR4 = "         7         8         9        10        11        12";
// Nine columns, the width of "Password:", so that ruler column 1 stands above the first star.
const std::string kIndent(9, ' ');

// The width is the number of characters still required on the line. For A it is 6, which leaves
// the tens line blank. The text program puts two line breaks in front, the binary one a single
// break.
std::string rulers(const Program& p, const std::string& numbers, std::size_t width) {
  return std::string(p.keys == &kBinaryKeys ? 1 : 2, '\n') + kIndent + numbers.substr(0, width) +
         "\n" + kIndent + kR1.substr(0, width) + "\n" + kIndent + kR3.substr(0, width) + "\n";
}

class HighPasswordScreens : public ::testing::TestWithParam<const Program*> {};

TEST_P(HighPasswordScreens, A) {
  const Program& p = *GetParam();
  KeyFixture f(p);
  // Five characters are one short of the minimum; header and rulers are then shown again before
  // the second try.
  f.replies({"abcde", "abcdef"});
  f.entry.highPasswordEntry(PasswordGroup::A);
  const std::string header = " (A) Enter Password of at least (MIN)  6  Chars\n";
  const std::string once = header + rulers(p, kR2, 6);
  EXPECT_EQ(f.screen(), once + "Password:*****\n\n   *** Password TOO SHORT reenter \n" + once +
                            "Password:******\n\n");
}

TEST_P(HighPasswordScreens, B) {
  const Program& p = *GetParam();
  KeyFixture f(p);
  // 42 is the minimum for B: seven seeds of six characters.
  f.replies({std::string(42, 'x')});
  f.entry.highPasswordEntry(PasswordGroup::B);
  EXPECT_EQ(f.screen(), " (B) Enter Password of at least (MIN)  42  Chars\n" + rulers(p, kR2, 42) +
                            "Password:" + std::string(42, '*') + "\n\n");
}

TEST_P(HighPasswordScreens, CWithTwoLinesAndTooShort) {
  const Program& p = *GetParam();
  KeyFixture f(p);
  const std::string l60(60, 'y');
  // 60 + 41 is 101, one short of 102. The refusal drops the first line too, so both lines are
  // typed again, starting from the title screen; 60 + 42 just reaches the minimum.
  f.replies({l60, std::string(41, 'z'), l60, std::string(42, 'z')});
  f.entry.highPasswordEntry(PasswordGroup::C);
  // The text common to both rounds, up to the second password prompt. The second line is ruled for
  // the remaining 42 characters, columns 61 to 102.
  const std::string top = titleScreen(p) + " (C) Enter Password of at least (MIN)  102  Chars\n" +
                          rulers(p, kR2, 60) + "Password:" + std::string(60, '*') + "\n\n" +
                          rulers(p, kR4, 42) + "Password:";
  EXPECT_EQ(f.screen(), top + std::string(41, '*') + "\n   *** Password TOO SHORT reenter \n" +
                            top + std::string(42, '*') + "\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, HighPasswordScreens, ::testing::Values(&kText, &kBinary),
                         [](const auto& info) { return std::string(info.param->name); });

// The seeds one HIGH entry stores: A, B(1..7) or C(1..17).
std::vector<std::uint64_t> highSeeds(PasswordGroup group, const std::vector<std::string>& lines) {
  KeyFixture f;
  f.replies(lines);
  f.entry.highPasswordEntry(group);
  EXPECT_TRUE(f.t.terminal.scriptDone());
  const KeySet& k = f.material.keys;
  // A is wrapped in a vector of one so that the three groups compare the same way.
  if (group == PasswordGroup::A) return {k.a};
  return group == PasswordGroup::B ? groupB(k) : groupC(k);
}

// 49 printable characters.
const std::string k49 = "The quick brown fox jumps over 13 lazy dogs! #@%&";
// The size includes the closing null, so 50 means 49 characters. 49 is 7 x 7, the shortest B
// password with chunks of seven, and the tests also cut it down to 48 and 42.
static_assert(sizeof "The quick brown fox jumps over 13 lazy dogs! #@%&" == 50);

// Keeps the length and is sure to change the character: Q goes in, or R where Q already stood. The
// position must lie within the string.
std::string changedAt(std::string s, std::size_t position) {  // position from 1
  s[position - 1] = s[position - 1] == 'Q' ? 'R' : 'Q';
  return s;
}

TEST(HighPasswords, AUsesEveryCharacter) {
  const std::string a = "abcdef";
  // The seventh character counts although six are enough.
  EXPECT_NE(highSeeds(PasswordGroup::A, {a}), highSeeds(PasswordGroup::A, {a + "g"}));
  EXPECT_NE(highSeeds(PasswordGroup::A, {k49}), highSeeds(PasswordGroup::A, {changedAt(k49, 49)}));
  EXPECT_NE(highSeeds(PasswordGroup::A, {"ABCDEF"}), highSeeds(PasswordGroup::A, {"abcdef"}));
}

TEST(HighPasswords, BOf42And48CharactersUseChunksOfSix) {
  const std::string b42 = k49.substr(0, 42);
  const std::string b48 = k49.substr(0, 48);
  // The chunk length is the password length divided by 7, rounded down: 42 and 48 both give 6, so
  // 7 x 6 = 42 characters are used.
  const auto seeds = highSeeds(PasswordGroup::B, {b42});
  ASSERT_EQ(seeds.size(), 7u);
  // The last 6 of 48 characters do not count.
  EXPECT_EQ(highSeeds(PasswordGroup::B, {b48}), seeds);
  EXPECT_EQ(highSeeds(PasswordGroup::B, {changedAt(b48, 43)}), seeds);
  // Character 7 opens the second chunk: B(1) stays, the rest follow the change.
  const auto at7 = highSeeds(PasswordGroup::B, {changedAt(b42, 7)});
  EXPECT_EQ(at7[0], seeds[0]);
  for (std::size_t j = 1; j < 7; ++j) EXPECT_NE(at7[j], seeds[j]) << "B(" << j + 1 << ")";
  // Character 42 is the last of chunk 7.
  const auto at42 = highSeeds(PasswordGroup::B, {changedAt(b42, 42)});
  // Leaving out the last element compares B(1) to B(6), which must be unchanged.
  EXPECT_EQ(std::vector(at42.begin(), at42.end() - 1), std::vector(seeds.begin(), seeds.end() - 1));
  EXPECT_NE(at42[6], seeds[6]);
}

TEST(HighPasswords, BOf49CharactersUsesChunksOfSeven) {
  const auto seeds = highSeeds(PasswordGroup::B, {k49});
  // One more character moves the chunk ends from 6, 12, 18 to 7, 14, 21 and so on.
  EXPECT_NE(seeds, highSeeds(PasswordGroup::B, {k49.substr(0, 48)}));
  // Character 7 now belongs to the first chunk.
  EXPECT_NE(highSeeds(PasswordGroup::B, {changedAt(k49, 7)})[0], seeds[0]);
  const auto at8 = highSeeds(PasswordGroup::B, {changedAt(k49, 8)});
  EXPECT_EQ(at8[0], seeds[0]);
  EXPECT_NE(at8[1], seeds[1]);
  // Character 49 counts, in B(7) only.
  const auto at49 = highSeeds(PasswordGroup::B, {changedAt(k49, 49)});
  EXPECT_EQ(std::vector(at49.begin(), at49.end() - 1), std::vector(seeds.begin(), seeds.end() - 1));
  EXPECT_NE(at49[6], seeds[6]);
}

TEST(HighPasswords, CAllOnTheFirstLineOrSixtyAndFortyTwo) {
  std::string c;
  // Steps of 7 through the 90 characters from ! to z. 7 and 90 share no factor, so no character
  // comes back before position 91.
  for (int i = 0; i < 102; ++i) c += static_cast<char>('!' + (i * 7) % 90);
  // The second line is asked for even when the first holds all 102 characters, hence the empty
  // reply.
  const auto oneLine = highSeeds(PasswordGroup::C, {c, ""});
  ASSERT_EQ(oneLine.size(), 17u);
  EXPECT_EQ(highSeeds(PasswordGroup::C, {c.substr(0, 60), c.substr(60)}), oneLine);
  const auto last = highSeeds(PasswordGroup::C, {changedAt(c, 102), ""});
  // 102 / 17 gives chunks of six, so character 102 belongs to C(17) alone.
  EXPECT_EQ(std::vector(last.begin(), last.end() - 1),
            std::vector(oneLine.begin(), oneLine.end() - 1));
  EXPECT_NE(last[16], oneLine[16]);
}

TEST(HighPasswords, CaseMattersInB) {
  const std::string b = k49.substr(0, 42);
  std::string upper = b;
  // b starts with T, so the two passwords differ only in the case of their first letter.
  upper[0] = 't';
  EXPECT_NE(highSeeds(PasswordGroup::B, {b}), highSeeds(PasswordGroup::B, {upper}));
}

}  // namespace
}  // namespace qz::keytest
