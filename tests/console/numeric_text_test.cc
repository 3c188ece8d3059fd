/*
 * Checks the text of numbers for each argument type: a space or minus sign in front, a space
 * behind, no zero before a decimal point, and an exponent where the digits do not fit.
 */
#include "console/numeric_text.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(NumericText, WholeNumbers) {
  EXPECT_EQ(numericText(std::int64_t{7}), " 7 ");
  EXPECT_EQ(numericText(std::int64_t{0}), " 0 ");
  EXPECT_EQ(numericText(std::int64_t{-12}), "-12 ");
  EXPECT_EQ(numericText(std::int64_t{1099511627775}), " 1099511627775 ");
}

struct SingleCase {
  float value;
  const char* text;
};

class SingleForm : public ::testing::TestWithParam<SingleCase> {};

TEST_P(SingleForm, SevenSignificantDigits) {
  EXPECT_EQ(numericText(GetParam().value), GetParam().text);
}

// Plain digits are used while seven places suffice: 1e-7 becomes .0000001, but 1e-8 needs an
// eighth place and takes an exponent. So does 0.01234567, despite its seven significant digits.
// 12345678 is rounded to seven digits.
INSTANTIATE_TEST_SUITE_P(
    Overview, SingleForm,
    ::testing::Values(SingleCase{0.5f, " .5 "}, SingleCase{1e7f, " 1E+07 "},
                      SingleCase{1.0f / 7e6f, " 1.428571E-07 "}, SingleCase{0.0f, " 0 "},
                      SingleCase{9999999.0f, " 9999999 "}, SingleCase{1234567.0f, " 1234567 "},
                      SingleCase{12345678.0f, " 1.234568E+07 "}, SingleCase{100.0f, " 100 "},
                      SingleCase{33.333333f, " 33.33333 "}, SingleCase{-2.5f, "-2.5 "},
                      SingleCase{0.01f, " .01 "}, SingleCase{1e-7f, " .0000001 "},
                      SingleCase{1e-8f, " 1E-08 "}, SingleCase{0.1234567f, " .1234567 "},
                      SingleCase{0.01234567f, " 1.234567E-02 "}, SingleCase{1.5e12f, " 1.5E+12 "},
                      SingleCase{65536.0f, " 65536 "}, SingleCase{2.0e-20f, " 2E-20 "}));

// Doubles keep 13 whole digits where a float would already need an exponent, and mark the exponent
// with D instead of E.
TEST(NumericText, DoublesShowWholeValuesAsDigits) {
  EXPECT_EQ(numericText(1234567890123.0), " 1234567890123 ");
  EXPECT_EQ(numericText(0.0), " 0 ");
  EXPECT_EQ(numericText(-3.0), "-3 ");
  EXPECT_EQ(numericText(0.25), " .25 ");
  EXPECT_EQ(numericText(1e20), " 1D+20 ");
}

}  // namespace
}  // namespace qz
