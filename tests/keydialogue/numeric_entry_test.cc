// The HIGH numeric entry (A, B(1..7), C(1..17) typed) and the number entry
// of the LOW level: prompts, refusals, the range error line and scaling.

#include <gtest/gtest.h>

#include <bit>

#include "keydialogue/key_fixture.h"
#include "run/error_stop.h"

namespace qz::keytest {
namespace {

// The wording chosen for the range error of the HIGH numeric entry.
const std::string kHighRange = " ERROR: Number RANGE must be 1 to 2,147,483,646\n";
const std::string kNumberRange = " ERROR: Number RANGE must be 1 to 9,999,999\n";
// After this line A repeats its full prompt, B shows just "? ", and the LOW number entry repeats
// its prompt without the bracketed number. The range error brings back the full prompt in all
// three.
const std::string kRedo = "?Redo from start\n";

// The line carries its own line end, so the colour is set back after the break and before the next
// prompt.
std::string inColour(const std::string& line) { return "{20,0,0}" + line + "{15,1,9}"; }

// The 25 numbers are one A, seven B and seventeen C.
const std::string kHighHeader =
    "\n You have Selected HIGH security\n\n"
    " You must enter  25  key numbers between 1 and 2,147,483,646\n";

class HighNumericScreen : public ::testing::TestWithParam<const Program*> {};

// Every reply has a different value (5, 11 to 17, 21 to 37), so a seed stored in the wrong slot or
// group shows up.
TEST_P(HighNumericScreen, WholeEntry) {
  const Program& p = *GetParam();
  KeyFixture f(p);
  f.replies({"5"});
  for (int j = 1; j <= 7; ++j) f.replies({std::to_string(10 + j)});
  for (int j = 1; j <= 17; ++j) f.replies({std::to_string(20 + j)});
  f.entry.highNumericEntry();

  std::string expected =
      kHighHeader + (p.keys == &kBinaryKeys ? " A( 1 ) ? ? 5\n" : " A(1) ? ? 5\n");
  expected += "\n";
  for (int j = 1; j <= 7; ++j)
    expected += " B( " + std::to_string(j) + " ) ? " + std::to_string(10 + j) + "\n";
  expected += titleScreen(p);
  for (int j = 1; j <= 17; ++j)
    expected += " C( " + std::to_string(j) + " ) ? " + std::to_string(20 + j) + "\n";
  EXPECT_EQ(f.screen(), expected);
  EXPECT_TRUE(f.t.terminal.scriptDone());

  const KeySet& k = f.material.keys;
  EXPECT_EQ(k.a, 5u);
  // Seeds are numbered from 1 as in the prompts; element 0 is not looked at.
  for (int j = 1; j <= 7; ++j) EXPECT_EQ(k.b[j], static_cast<std::uint64_t>(10 + j));
  for (int j = 1; j <= 17; ++j) EXPECT_EQ(k.c[j], static_cast<std::uint64_t>(20 + j));
  EXPECT_EQ(k.nB, 7);
  EXPECT_EQ(k.nC, 17);
}

INSTANTIATE_TEST_SUITE_P(Programs, HighNumericScreen, ::testing::Values(&kText, &kBinary),
                         [](const auto& info) { return std::string(info.param->name); });

TEST(HighNumericEntry, RefusalsOfAWithColour) {
  KeyFixture f(kText, /*colour=*/true);
  // Six refusals, then the largest value with a fraction. 9,999,999 would be in range, but its
  // commas lead to the redo message; 1E400 is past double precision, whose limit is about 1.8E308.
  f.replies({"0", "0.9", "2147483647", "", "9,999,999", "1E400", "2147483646.9"});
  for (int i = 0; i < 24; ++i) f.replies({"1"});
  f.entry.highNumericEntry();

  const std::string a = " A(1) ? ? ";
  // clang-format off
  const std::string expected = kHighHeader +
      a + "0\n" + inColour(kHighRange) +
      a + "0.9\n" + inColour(kHighRange) +
      a + "2147483647\n" + inColour(kHighRange) +
      a + "\n" + inColour(kHighRange) +
      a + "9,999,999\n" + kRedo +
      a + "1E400\nOverflow\n" + kRedo +
      a + "2147483646.9\n\n B( 1 ) ? 1\n";
  // clang-format on
  EXPECT_EQ(f.screen().substr(0, expected.size()), expected);
  // The fraction is dropped, not rounded: rounding would give 2147483647, which is out of range.
  EXPECT_EQ(f.material.keys.a, 2147483646u);
}

// The stored value doubles as the verdict: 0 is outside the valid range, so it marks a refused
// reply.
struct SeedReply {
  const char* reply;
  const char* shown;     // what follows the refused reply, up to the next reply
  std::uint64_t stored;  // when the reply is taken
};

// GoogleTest finds this by the argument's type and names the reply in a failure message instead of
// dumping bytes.
void PrintTo(const SeedReply& c, std::ostream* os) { *os << "reply \"" << c.reply << "\""; }

class HighNumericB : public ::testing::TestWithParam<SeedReply> {};

// B(1) gets one reply and then "7" if it was refused.
TEST_P(HighNumericB, RefusedOrTaken) {
  const SeedReply& c = GetParam();
  KeyFixture f;
  f.replies({"5", c.reply});
  // A refused reply needs one more for B(1); the 23 that follow serve B(2..7) and C(1..17).
  if (c.stored == 0) f.replies({"7"});
  for (int i = 0; i < 23; ++i) f.replies({"1"});
  f.entry.highNumericEntry();
  EXPECT_TRUE(f.t.terminal.scriptDone());

  const std::string start = " A(1) ? ? 5\n\n B( 1 ) ? " + std::string(c.reply) + "\n";
  // After a taken reply the next prompt follows directly. After a refused one, shown already ends
  // in the prompt that comes again, and 7 answers it.
  const std::string expected =
      start + (c.stored == 0 ? std::string(c.shown) + "7\n" : std::string()) + " B( 2 ) ? 1\n";
  const auto at = f.screen().find(" A(1) ? ? 5\n");
  // The test stops here if the prompt is missing, since substr with npos would throw.
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(f.screen().substr(at, expected.size()), expected);
  EXPECT_EQ(f.material.keys.b[1], c.stored == 0 ? 7u : c.stored);
}

// The upper limit is tried from both sides: 2147483646 is taken, 2147483647 is not. At the lower
// end 1.99 gives 1, while 0.9 is refused. Test names allow no dots, so replyName turns 0.9 into
// Reply0_9.
INSTANTIATE_TEST_SUITE_P(
    Replies, HighNumericB,
    ::testing::Values(
        SeedReply{"0", " ERROR: Number RANGE must be 1 to 2,147,483,646\n B( 1 ) ? ", 0},
        SeedReply{"0.9", " ERROR: Number RANGE must be 1 to 2,147,483,646\n B( 1 ) ? ", 0},
        SeedReply{"-3", " ERROR: Number RANGE must be 1 to 2,147,483,646\n B( 1 ) ? ", 0},
        SeedReply{"2147483647", " ERROR: Number RANGE must be 1 to 2,147,483,646\n B( 1 ) ? ", 0},
        SeedReply{"", " ERROR: Number RANGE must be 1 to 2,147,483,646\n B( 1 ) ? ", 0},
        SeedReply{"9,999,999", "?Redo from start\n? ", 0},
        SeedReply{"12ab", "?Redo from start\n? ", 0},
        SeedReply{"1E400", "Overflow\n?Redo from start\n? ", 0},
        SeedReply{"2147483646", "", 2147483646}, SeedReply{"2147483646.9", "", 2147483646},
        SeedReply{"1.99", "", 1}),
    [](const auto& info) { return replyName(info.param.reply); });

TEST(HighNumericEntry, EmptyReplyIsRefusedForCToo) {
  KeyFixture f;
  f.replies({"5"});
  for (int j = 1; j <= 7; ++j) f.replies({"3"});
  f.replies({"", "9"});
  for (int j = 2; j <= 17; ++j) f.replies({"4"});
  f.entry.highNumericEntry();
  EXPECT_NE(f.screen().find(" C( 1 ) ? \n" + kHighRange + " C( 1 ) ? 9\n C( 2 ) ? 4\n"),
            std::string::npos);
  EXPECT_EQ(f.material.keys.c[1], 9u);
}

// Number entry of the LOW level.

const std::string kNumberPrompt = "Enter a NUMBER between 1 and 9,999,999 ? ";

TEST(NumberEntry, PromptAndRefusals) {
  KeyFixture f(kText, /*colour=*/true);
  // 1E40 is enough to overflow here, where numbers are single precision (limit about 3.4E38). The
  // empty reply comes first, with no earlier number to reuse, and so draws the range error.
  f.replies({"", "0", "0.5", "10000000", "9,999,999", "1E40", "12.5"});
  const float y = f.entry.numberEntry(1);

  const std::string entry = "[ 1 ] " + kNumberPrompt;
  // clang-format off
  const std::string expected =
      entry + "\n" + inColour(kNumberRange) +
      entry + "0\n" + inColour(kNumberRange) +
      entry + "0.5\n" + inColour(kNumberRange) +
      entry + "10000000\n" + inColour(kNumberRange) +
      entry + "9,999,999\n" + kRedo +
      kNumberPrompt + "1E40\nOverflow\n" + kRedo +
      kNumberPrompt + "12.5\n";
  // clang-format on
  EXPECT_EQ(f.screen(), expected);
  EXPECT_EQ(y, 0.125f);
}

TEST(NumberEntry, RangeErrorWithoutColourAndTheEntryNumber) {
  KeyFixture f;
  f.replies({"10000000", "9999999"});
  f.entry.numberEntry(7);
  EXPECT_EQ(f.screen(), "[ 7 ] " + kNumberPrompt + "10000000\n" + kNumberRange + "[ 7 ] " +
                            kNumberPrompt + "9999999\n");
}

struct Scaling {
  const char* reply;
  float seed;
};

void PrintTo(const Scaling& c, std::ostream* os) { *os << "reply " << c.reply; }

class NumberEntryScaling : public ::testing::TestWithParam<Scaling> {};

// The first division happens whatever the size, further ones only while the value is above 1: 1
// gives 0.01, 100 stops at 1, and 250 goes to 2.5 and then 0.025.
TEST_P(NumberEntryScaling, DividesBy100AtLeastOnce) {
  KeyFixture f;
  f.replies({GetParam().reply});
  EXPECT_EQ(f.entry.numberEntry(1), GetParam().seed);
}

// Seeds are compared exactly, so the last one is given by its bits: the literal 0.09999999f is the
// float one step lower, because four rounded divisions do not equal one conversion.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberEntryScaling,
    ::testing::Values(Scaling{"1", 0.01f}, Scaling{"100", 1.0f}, Scaling{"10000", 1.0f},
                      Scaling{"101", 0.0101f}, Scaling{"12.5", 0.125f}, Scaling{"250", 0.025f},
                      // 9,999,999 divided by 100 four times in single precision.
                      Scaling{"9999999", std::bit_cast<float>(0x3dccccccu)}),
    [](const auto& info) { return replyName(info.param.reply); });

TEST(NumberEntry, EmptyReplyReusesThePreviousNumber) {
  KeyFixture f;
  // Both calls share one fixture, since the number to reuse is remembered from one call to the
  // next.
  f.replies({"250", ""});
  const float first = f.entry.numberEntry(1);
  const float second = f.entry.numberEntry(2);
  EXPECT_EQ(second, first);
  EXPECT_EQ(f.screen(), "[ 1 ] " + kNumberPrompt + "250\n[ 2 ] " + kNumberPrompt + "\n");
}

}  // namespace
}  // namespace qz::keytest
