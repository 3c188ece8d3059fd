// The LOW level: seven entries expanded into 1 + 11 + 47 seeds. Properties of
// the expansion through the whole dialogue; the seed values themselves are
// pinned by the known-answer vectors elsewhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "keydialogue/key_fixture.h"

namespace qz::keytest {
namespace {

using Numbers = std::array<std::string, 7>;

// All seven lie in 1 to 9,999,999 and differ from one another, and none equals 5000001, 100 or
// 10000, so putting one of those in for any entry is a real change.
const Numbers kBase = {"1234567", "7654321", "31415", "2718281", "1618033", "4142135", "99"};

// Plays the whole dialogue on a fresh fixture, so no earlier entry can influence the result, and
// returns a copy of the keys that outlives the fixture.
KeySet lowKeys(const Numbers& numbers, const Program& p = kText) {
  KeyFixture f(p);
  f.replies({"N", "L"});
  for (const auto& n : numbers) f.replies({n});
  f.replies({""});  // the key display's pause
  f.entry.keyEntryDialogue();
  // A leftover reply would mean that the dialogue asked fewer questions than expected. EXPECT is
  // used because ASSERT returns without a value and cannot stand in a function that returns a
  // KeySet.
  EXPECT_TRUE(f.t.terminal.scriptDone());
  return f.material.keys;
}

// Entries count from 1 as in the prompts, so entry 7 is element 6. The array is taken by value, so
// kBase stays as it is.
Numbers with(Numbers n, int entry, const std::string& number) {
  n[static_cast<std::size_t>(entry - 1)] = number;
  return n;
}

std::vector<std::uint64_t> sorted(std::vector<std::uint64_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(LowDerivation, SameNumbersGiveTheSameKeySetInBothPrograms) {
  const KeySet first = lowKeys(kBase);
  EXPECT_EQ(first.nB, 11);
  EXPECT_EQ(first.nC, 47);
  expectSameKeys(first, lowKeys(kBase));
  expectSameKeys(first, lowKeys(kBase, kBinary));
}

TEST(LowDerivation, SevenPromptsThenTheKeyDisplay) {
  KeyFixture f;
  // The refused 0 uses up one reply more: prompt 1 comes again under the same number before the 1
  // is taken.
  f.replies({"N", "L", "0", "1", "2", "3", "4", "5", "6", "7", ""});
  f.entry.keyEntryDialogue();
  std::string prompts =
      "[ 1 ] Enter a NUMBER between 1 and 9,999,999 ? 0\n"
      " ERROR: Number RANGE must be 1 to 9,999,999\n";
  for (int k = 1; k <= 7; ++k) {
    prompts += "[ " + std::to_string(k) + " ] Enter a NUMBER between 1 and 9,999,999 ? " +
               std::to_string(k) + "\n";
  }
  const std::string expected = " You must now enter SEVEN (7) KEY numbers as indicated:\n\n" +
                               prompts + titleScreen(kText) +
                               "The following Numeric Keys/Seeds were generated:\n";
  EXPECT_NE(f.screen().find(expected), std::string::npos) << f.screen();
  const std::string heading = "The following Numeric Keys/Seeds were generated:";
  // First and last occurrence coincide, so the key display appears just once.
  EXPECT_EQ(f.screen().find(heading), f.screen().rfind(heading));
  EXPECT_TRUE(f.screen().ends_with(kPauseScreen));
}

// One row per entry: 1 alone changes A, 2 and 5 change B, 3 and 4 change C, while 6 and 7 only
// reorder B and C.
struct EntryChange {
  int entry;
  bool a, b, c;    // which groups change
  bool reordered;  // the changed group keeps its values, in another order
};

void PrintTo(const EntryChange& e, std::ostream* os) { *os << "entry " << e.entry; }

class LowEntryDecidesItsRow : public ::testing::TestWithParam<EntryChange> {};

TEST_P(LowEntryDecidesItsRow, OnlyItsGroupChanges) {
  const EntryChange& e = GetParam();
  const KeySet base = lowKeys(kBase);
  const KeySet changed = lowKeys(with(kBase, e.entry, "5000001"));
  EXPECT_EQ(base.a != changed.a, e.a);
  EXPECT_EQ(groupB(base) != groupB(changed), e.b);
  EXPECT_EQ(groupC(base) != groupC(changed), e.c);
  // For entry 6 the same 11 seeds come back in another order: the plain comparison above differs,
  // the sorted one agrees.
  if (e.reordered) {
    EXPECT_EQ(sorted(groupB(base)), sorted(groupB(changed)));
    EXPECT_EQ(sorted(groupC(base)), sorted(groupC(changed)));
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, LowEntryDecidesItsRow,
                         ::testing::Values(EntryChange{1, true, false, false, false},
                                           EntryChange{2, false, true, false, false},
                                           EntryChange{3, false, false, true, false},
                                           EntryChange{4, false, false, true, false},
                                           EntryChange{5, false, true, false, false},
                                           EntryChange{6, false, true, false, true},
                                           EntryChange{7, false, false, true, true}),
                         [](const auto& info) {
                           return "Entry" + std::to_string(info.param.entry);
                         });

class HundredAndTenThousand : public ::testing::TestWithParam<int> {};

// Both scale to 1.
TEST_P(HundredAndTenThousand, GiveTheSameKeySet) {
  // 100 reaches 1 in one division by 100, 10000 in two; the whole key set must then agree,
  // whichever entry holds the number.
  const int entry = GetParam();
  expectSameKeys(lowKeys(with(kBase, entry, "100")), lowKeys(with(kBase, entry, "10000")));
}

// Range leaves out its upper end, so this runs entries 1 to 7.
INSTANTIATE_TEST_SUITE_P(Entries, HundredAndTenThousand, ::testing::Range(1, 8));

}  // namespace
}  // namespace qz::keytest
