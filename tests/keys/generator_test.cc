/*
 * Checks the seed arithmetic against values worked out by hand, with no random input. It goes from
 * the single generator step, through the chained draw that uses one draw to pick the seed of the
 * next, to the float scaling and the floats turned into seeds. M is 2147483647 throughout.
 */
#include "keys/generator.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

// A draw is floor(state * range / M) + 1, taken after the step: 282475249 * 95 / M is 12.496, so
// 13.
TEST(MinimalStandard, FirstStepsFromOne) {
  std::uint64_t seed = 1;
  EXPECT_EQ(minimalStandardStep(seed, 95), 1);
  EXPECT_EQ(seed, 16807u);
  EXPECT_EQ(minimalStandardStep(seed, 95), 13);
  EXPECT_EQ(seed, 282475249u);
}

TEST(MinimalStandard, TenThousandthStateIsThePublishedValue) {
  std::uint64_t seed = 1;
  for (int i = 0; i < 10000; ++i) minimalStandardStep(seed, 95);
  EXPECT_EQ(seed, 1043618065u);
}

TEST(MinimalStandard, LargeSeedsReduceExactly) {
  // 2^31 is 1 mod M, so 2^40 reduces to 2^9 = 512, and 512 * 16807 = 8605184.
  std::uint64_t seed = std::uint64_t{1} << 40;
  minimalStandardStep(seed, 95);
  EXPECT_EQ(seed, 8605184u);
}

TEST(MinimalStandard, DrawsStayInRange) {
  for (const std::uint64_t range : {1u, 2u, 95u, 128u, 256u, 1024u}) {
    // M - 1 is the largest reduced state; its quotient stays just below the range, so adding 1
    // gives the range itself and not one more.
    EXPECT_EQ(drawFromState(2147483646, range), static_cast<int>(range));
    EXPECT_EQ(drawFromState(0, range), 1);
  }
  std::uint64_t zero = 0;
  EXPECT_EQ(minimalStandardStep(zero, 256), 1);
  EXPECT_EQ(zero, 0u);
  // A nonzero multiple of M also becomes state 0, which no later step can leave.
  std::uint64_t multiple = 2 * kModulus;
  EXPECT_EQ(minimalStandardStep(multiple, 256), 1);
  EXPECT_EQ(multiple, 0u);
}

TEST(ChainedDraw, AdvancesThreeSeedsInOrder) {
  KeySet keys;
  keys.a = 1;
  for (int i = 1; i <= keys.nB; ++i) keys.b[i] = 1;
  for (int i = 1; i <= keys.nC; ++i) keys.c[i] = 1;
  // A: 1 -> 16807, draw floor(16807*7/M)+1 = 1. B(1): 1 -> 16807, draw 1 of 17.
  // C(1): 1 -> 16807, draw 1 of 95.
  UseCounts counts;
  const ChainedDraw d = countingChainedDraw(keys, counts, 95);
  EXPECT_EQ(d.j, 1);
  EXPECT_EQ(d.k, 1);
  EXPECT_EQ(d.r, 1);
  EXPECT_EQ(keys.a, 16807u);
  EXPECT_EQ(keys.b[1], 16807u);
  EXPECT_EQ(keys.c[1], 16807u);
  EXPECT_EQ(keys.b[2], 1u);
  EXPECT_EQ(counts.b[1], 1);
  EXPECT_EQ(counts.c[1], 1);
  // Second draw: A 282475249 -> j = floor(282475249*7/M)+1 = 1; B(1) the same
  // -> k = floor(282475249*17/M)+1 = 3; C(3) 1 -> 16807 -> r = 1.
  const ChainedDraw e = chainedDraw(keys, 95);
  // A's draw picks which B seed moves, and B's draw which C seed, so C(3) starts from its
  // untouched 1.
  EXPECT_EQ(e.j, 1);
  EXPECT_EQ(e.k, 3);
  EXPECT_EQ(e.r, 1);
  EXPECT_EQ(keys.c[3], 16807u);
}

TEST(NumberScaling, DividesAtLeastOnce) {
  EXPECT_EQ(scaleToUnit(1.0f), 0.01f);
  EXPECT_EQ(scaleToUnit(100.0f), 1.0f);
  EXPECT_EQ(scaleToUnit(10000.0f), 1.0f);
  // 101 becomes 1.01, still above 1, so it is divided again, while exactly 100 stops at 1.
  EXPECT_EQ(scaleToUnit(101.0f), 1.01f / 100.0f);
  // The divisions are chained because each one rounds; a single division by 10^8 could differ in
  // the last bit.
  EXPECT_EQ(scaleToUnit(9999999.0f), 9999999.0f / 100.0f / 100.0f / 100.0f / 100.0f);
}

TEST(DerivedSeeds, ExactProductsWithTheModulus) {
  EXPECT_EQ(seedFromComplement(0.0f), 2147483647u);
  EXPECT_EQ(seedFromFraction(0.0f), 0u);
  EXPECT_EQ(seedFromComplement(0.5f), 1073741823u);  // floor(M / 2)
  EXPECT_EQ(seedFromFraction(0.5f), 1073741823u);
  EXPECT_EQ(seedFromFraction(0.25f), 536870911u);     // floor(M / 4)
  EXPECT_EQ(seedFromComplement(0.25f), 1610612735u);  // floor(3M / 4)
  // 1 - 2^-24 times M: M - M/2^24 = 2147483647 - 127.99999994 -> 2147483519
  EXPECT_EQ(seedFromFraction(1.0f - 1.0f / 16777216.0f), 2147483519u);
  // The product is 127.99999994, so rounding it to a float before the floor would give 128.
  EXPECT_EQ(seedFromComplement(1.0f - 1.0f / 16777216.0f), 127u);
  // Below 1/M the product is under 1.
  EXPECT_EQ(seedFromFraction(1e-12f), 0u);
  // In float, 1 - 1e-12 rounds to 1, which would give M instead of M - 1.
  EXPECT_EQ(seedFromComplement(1e-12f), 2147483646u);
}

}  // namespace
}  // namespace qz
