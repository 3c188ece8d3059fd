/*
 * Checks lineCipher one line at a time: hand-worked results, round trips, the keys it uses up, and
 * the counters it keeps. The helpers build two fixed key sets and wrap the in-place call so that
 * it returns the text. Each call moves the KeySet and LineCipherState it is given, so a decode has
 * to begin from a newly built set equal to the one the encode began from. Tests that pass several
 * lines through one set and state depend on what the earlier lines left there.
 */
#include "textcipher/line_cipher.h"

#include <gtest/gtest.h>

#include <numeric>

#include "keys/generator.h"

namespace qz {
namespace {

// With all seeds equal, the first draws do not depend on which table entry is picked, which keeps
// the results workable by hand.
KeySet allOnes() {
  KeySet keys;
  keys.a = 1;
  keys.b.fill(1);
  keys.c.fill(1);
  return keys;
}

// Entries differ from one another, b[2] being 2000006 and c[1] 7000012. The tables are filled from
// index 1 up to nB and nC.
KeySet typedKeys() {
  KeySet keys;
  keys.a = 1234567;
  for (int j = 1; j <= keys.nB; ++j) keys.b[j] = 1000003u * static_cast<std::uint64_t>(j);
  for (int j = 1; j <= keys.nC; ++j) keys.c[j] = 7000001u * static_cast<std::uint64_t>(j) + 11;
  return keys;
}

bool operator==(const KeySet& x, const KeySet& y) {
  return x.a == y.a && x.b == y.b && x.c == y.c && x.nB == y.nB && x.nC == y.nC;
}

// The line is taken by value, so the caller's text stays as it was, while keys and state are
// references and carry over to the next call.
std::string run(std::string line, Direction direction, KeySet& keys, LineCipherState& state,
                bool debug = false) {
  lineCipher(line, direction, DebugStatistics{debug}, keys, state);
  return line;
}

// Worked by hand from the rules with every seed 1:
// "A": the shuffle draws from range 1; the substitution draw is j=1, k=3,
// r=1, so 'A' (65) becomes 32 + (33 + 1) = 'B'.
// "AB": the shuffle gives T = (2, 1); the substitution draws r = 13 for 'A'
// (-> 'N') and r = 72 for 'B' (33+1+72 = 106 -> 11 -> '+'); the pair swap
// then exchanges positions 2 and 1.
TEST(LineCipher, HandWorkedLines) {
  struct Case {
    const char* plain;
    const char* cipher;
  };
  for (const Case& c : {Case{"A", "B"}, Case{"AB", "+N"}}) {
    KeySet keys = allOnes();
    LineCipherState state;
    EXPECT_EQ(run(c.plain, Direction::Encode, keys, state), c.cipher);
    KeySet again = allOnes();
    LineCipherState fresh;
    EXPECT_EQ(run(c.cipher, Direction::Decode, again, fresh), c.plain);
  }
  KeySet keys = allOnes();
  LineCipherState state;
  run("AB", Direction::Encode, keys, state);
  // Two characters take four draws. The expected numbers are the fourth, first and third powers of
  // 16807 modulo 2^31 - 1.
  EXPECT_EQ(keys.a, 984943658u);
  EXPECT_EQ(keys.b[6], 16807u);
  EXPECT_EQ(keys.c[1], 1622650073u);
}

// Statistics are on here, so a transposition counted for an empty line would show.
TEST(LineCipher, EmptyLineTouchesNothing) {
  KeySet keys = typedKeys();
  const KeySet before = keys;
  LineCipherState state;
  EXPECT_EQ(run("", Direction::Encode, keys, state, true), "");
  EXPECT_TRUE(keys == before);
  EXPECT_EQ(state.debug.transpositions, 0.0f);
  EXPECT_EQ(std::accumulate(state.counts.b.begin(), state.counts.b.end(), 0), 0);
}

// 37 and 95 share no factor, so the first 95 characters are all different: '%', 'J', 'o', '5' and
// so on, all within 32 to 126.
std::string printableLine(std::size_t length) {
  std::string line;
  for (std::size_t i = 0; i < length; ++i) line += static_cast<char>(32 + (i * 37 + 5) % 95);
  return line;
}

TEST(LineCipher, RoundTripsAndStaysPrintable) {
  for (const std::size_t length : {1u, 2u, 3u, 17u, 95u, 254u, 255u}) {
    const std::string plain = printableLine(length);
    KeySet keys = typedKeys();
    LineCipherState state;
    const std::string cipher = run(plain, Direction::Encode, keys, state);
    ASSERT_EQ(cipher.size(), length);
    for (const char ch : cipher) {
      EXPECT_GE(ch, 32);
      EXPECT_LE(ch, 126);
    }
    KeySet same = typedKeys();
    LineCipherState fresh;
    EXPECT_EQ(run(cipher, Direction::Decode, same, fresh), plain) << length;
    // Both directions leave the keys in the same place, which is what lets the next line be
    // deciphered.
    EXPECT_TRUE(keys == same);

    KeySet other = typedKeys();
    other.a += 1;
    LineCipherState elsewhere;
    const std::string wrong = run(cipher, Direction::Decode, other, elsewhere);
    EXPECT_EQ(wrong.size(), length);
    // A line of one or two characters can come back right by chance under a wrong key, so only
    // longer ones must differ.
    if (length > 2) {
      EXPECT_NE(wrong, plain);
    }
  }
}

TEST(LineCipher, LinesDecipherOnlyInTheirOrder) {
  KeySet keys = typedKeys();
  LineCipherState state;
  const std::string first = run("same line", Direction::Encode, keys, state);
  // The first call has moved the keys, so the same text enciphers differently.
  const std::string second = run("same line", Direction::Encode, keys, state);
  EXPECT_NE(first, second);

  KeySet back = typedKeys();
  LineCipherState fresh;
  EXPECT_EQ(run(first, Direction::Decode, back, fresh), "same line");
  EXPECT_EQ(run(second, Direction::Decode, back, fresh), "same line");
}

TEST(LineCipher, ConsumesTwoChainedDrawsPerCharacter) {
  for (const int length : {1, 2, 7, 255}) {
    KeySet keys = typedKeys();
    LineCipherState state;
    run(printableLine(static_cast<std::size_t>(length)), Direction::Encode, keys, state);

    KeySet expected = typedKeys();
    // A line of 7 takes seven draws of range 7 for the shuffle, then seven of range 95 for the
    // substitution; a line of 1 still makes its shuffle draw.
    for (int i = 0; i < length; ++i) chainedDraw(expected, static_cast<std::uint64_t>(length));
    for (int i = 0; i < length; ++i) chainedDraw(expected, 95);
    EXPECT_TRUE(keys == expected) << length;
  }
}

TEST(LineCipher, CountersAddUp) {
  KeySet keys = typedKeys();
  LineCipherState state;
  const std::string lines[] = {"first line", "", "x", printableLine(200)};
  int characters = 0;
  for (const auto& line : lines) {
    run(line, Direction::Encode, keys, state, true);
    characters += static_cast<int>(line.size());
  }
  const auto sum = [](const auto& a) { return std::accumulate(a.begin(), a.end(), 0); };
  // The lines hold 10 + 0 + 1 + 200 = 211 characters. Each takes two draws, yet the use counts
  // rise by one per character, not two.
  EXPECT_EQ(sum(state.counts.b), characters);
  EXPECT_EQ(sum(state.counts.c), characters);
  EXPECT_EQ(sum(state.counts.output), characters);
  EXPECT_EQ(state.debug.transpositions, static_cast<float>(characters));
}

TEST(LineCipher, DebugCoincidencesCountFixedPoints) {
  KeySet keys = typedKeys();
  LineCipherState state;
  run("twelve chars", Direction::Encode, keys, state, true);
  // P starts as the identity, so both counts are the fixed points of T.
  float fixed = 0;
  for (int p = 1; p <= 12; ++p) fixed += state.table[p] == p ? 1.0f : 0.0f;
  EXPECT_EQ(state.debug.coincidencesT1, fixed);
  EXPECT_EQ(state.debug.coincidencesT2, fixed);
  for (int p = 1; p <= 12; ++p) EXPECT_EQ(state.previous[p], state.table[p]);
  // Only the line's 12 positions are copied into the previous table; those beyond keep their
  // identity values.
  EXPECT_EQ(state.previous[13], 13);
}

TEST(LineCipher, WithoutDebugTheTablesAreNotCompared) {
  KeySet keys = typedKeys();
  LineCipherState state;
  run("twelve chars", Direction::Encode, keys, state, false);
  EXPECT_EQ(state.debug.coincidencesT1, 0.0f);
  // The previous table still holds its identity start.
  EXPECT_EQ(state.previous[1], 1);
}

TEST(LineCipher, ControlCharactersComeBackPrintable) {
  // A tab always deciphers as 'h' (32 + (9 - 32) mod 95); codes above 126
  // encipher into printable characters.
  KeySet keys = typedKeys();
  LineCipherState state;
  const std::string cipher = run("a\tb\xe9", Direction::Encode, keys, state);
  KeySet back = typedKeys();
  LineCipherState fresh;
  const std::string plain = run(cipher, Direction::Decode, back, fresh);
  // 0xe9 is 233, and (233 - 32) mod 95 = 11 gives 43, so the line comes back as "ahb+".
  EXPECT_EQ(plain, std::string("ahb") + static_cast<char>(32 + (0xe9 - 32) % 95));
}

TEST(LineCipher, UseCountsGoPastSixteenBits) {
  KeySet keys = allOnes();
  LineCipherState state;
  // 32767 is the largest signed 16-bit value, so one more use needs a wider count.
  state.counts.b[1] = 32767;
  state.counts.output['A'] = 32767;
  run("A", Direction::Encode, keys, state);  // the substitution draw uses B(1)
  EXPECT_EQ(state.counts.b[1], 32768);
  // The sum is 32767 + 1 whichever character the line enciphers to.
  UseCount outputs = 0;
  for (const auto count : state.counts.output) outputs += count;
  EXPECT_EQ(outputs, 32768);
}

}  // namespace
}  // namespace qz
