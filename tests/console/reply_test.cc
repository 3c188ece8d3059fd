/*
 * Checks how a typed reply line becomes a value in two stages: parseItem cuts the line down to one
 * item, and the number parsers turn that item into a number. The item rules run from a table, one
 * case per test. The number tests pass each parser what parseItem returned, so a failure there can
 * come from either stage.
 */
#include "console/reply.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// The text is compared only when the status is Item, so the empty text in the Empty and Refused
// rows checks nothing.
struct ItemCase {
  const char* line;
  ReplyStatus status;
  const char* text;
};

class ItemRules : public ::testing::TestWithParam<ItemCase> {};

TEST_P(ItemRules, OneItemPerReply) {
  const ItemReply reply = parseItem(GetParam().line);
  EXPECT_EQ(reply.status, GetParam().status) << GetParam().line;
  if (reply.status == ReplyStatus::Item) {
    EXPECT_EQ(reply.text, GetParam().text);
  }
}

// Blanks around an item are dropped and blanks inside quotes are kept. A quote opens a quoted item
// only at the start: in a"b" it is an ordinary character. A line of blanks is an Item with empty
// text, while a line without characters is Empty.
INSTANTIATE_TEST_SUITE_P(
    Replies, ItemRules,
    ::testing::Values(ItemCase{"", ReplyStatus::Empty, ""},
                      ItemCase{"abc", ReplyStatus::Item, "abc"},
                      ItemCase{"  \t abc  ", ReplyStatus::Item, "abc"},
                      ItemCase{"   ", ReplyStatus::Item, ""},
                      ItemCase{"a b", ReplyStatus::Item, "a b"},
                      ItemCase{"1,2", ReplyStatus::Refused, ""},
                      ItemCase{"abc,", ReplyStatus::Refused, ""},
                      ItemCase{"\" a, b \"", ReplyStatus::Item, " a, b "},
                      ItemCase{"  \"x\"  ", ReplyStatus::Item, "x"},
                      ItemCase{"\"\"", ReplyStatus::Item, ""},
                      ItemCase{"\"open to the end ", ReplyStatus::Item, "open to the end "},
                      ItemCase{"\"a\",b", ReplyStatus::Refused, ""},
                      ItemCase{"\"a\"b", ReplyStatus::Refused, ""},
                      ItemCase{"a\"b\"", ReplyStatus::Item, "a\"b\""}));

NumberReply<double> number(const char* line) { return parseDouble(parseItem(line)); }

TEST(NumberRules, AcceptedForms) {
  for (const auto& [line, value] : std::initializer_list<std::pair<const char*, double>>{
           {"12", 12}, {"+12", 12}, {"-12", -12}, {"12.5", 12.5}, {".5", 0.5}, {"5.", 5},
           {"1E3", 1000}, {"1e+3", 1000}, {"2.5D-1", 0.25}, {"  7  ", 7}, {"   ", 0},
           {"2147483646.9", 2147483646.9}}) {
    const auto reply = number(line);
    EXPECT_EQ(reply.status, NumberStatus::Ok) << line;
    EXPECT_EQ(reply.value, value) << line;
  }
}

// The quoted "12" is refused although its text alone would be a number, so the reply has to tell
// the parser more than the text.
TEST(NumberRules, RefusedForms) {
  for (const char* line : {"9,999,999", "4x", "abc", "1 2", ".", "-", "1E", "1E+", "0x10",
                           "\"12\"", "12abc", "--1", "1..2", "&H10"}) {
    EXPECT_NE(number(line).status, NumberStatus::Ok) << line;
  }
  EXPECT_EQ(number("9,999,999").status, NumberStatus::NotANumber);
}

// 1E39 is above the largest float, about 3.4E38, but fits a double. A value too small for a float,
// such as 1E-50, is not an error.
TEST(NumberRules, OverflowDependsOnTheVariable) {
  EXPECT_EQ(parseSingle(parseItem("1E39")).status, NumberStatus::Overflow);
  EXPECT_EQ(parseDouble(parseItem("1E39")).status, NumberStatus::Ok);
  EXPECT_EQ(parseDouble(parseItem("1E309")).status, NumberStatus::Overflow);
  EXPECT_EQ(parseSingle(parseItem("1E-50")).status, NumberStatus::Ok);
  EXPECT_EQ(parseSingle(parseItem("0.1")).value, 0.1f);
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The range applies to the whole
// number that results: 32767.5 rounds to 32768 and overflows, while 32767.9 floors to 32767 and
// fits.
TEST(NumberRules, SixteenBitWholeNumbers) {
  const auto rounded = [](const char* line) { return parseRoundedInt16(parseItem(line)); };
  EXPECT_EQ(rounded("2.5").value, 3);
  EXPECT_EQ(rounded("0.5").value, 1);
  EXPECT_EQ(rounded("-2.5").value, -3);
  EXPECT_EQ(rounded("32767").value, 32767);
  EXPECT_EQ(rounded("32767.5").status, NumberStatus::Overflow);
  EXPECT_EQ(rounded("-32768.4").value, -32768);
  EXPECT_EQ(rounded("40000").status, NumberStatus::Overflow);
  const auto floored = [](const char* line) { return parseFlooredInt16(parseItem(line)); };
  EXPECT_EQ(floored("4.9").value, 4);
  EXPECT_EQ(floored("0.9").value, 0);
  EXPECT_EQ(floored("-0.5").value, -1);
  EXPECT_EQ(floored("32767.9").value, 32767);
  EXPECT_EQ(floored("32768").status, NumberStatus::Overflow);
}

}  // namespace
}  // namespace qz
