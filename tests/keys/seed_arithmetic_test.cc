// The seeds' arithmetic against its plain definitions: the draw without a
// division against the one with it, at every step of the draw, and the
// powers of the multiplier against repeated steps.

#include "keys/seed_arithmetic.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "keys/generator.h"

namespace qz {
namespace {

TEST(DrawOf, MatchesTheDivision) {
  for (int bits = 0; bits <= 16; ++bits) {
    const std::uint64_t range = std::uint64_t{1} << bits;
    for (std::uint64_t d = 0; d < std::min<std::uint64_t>(range, 5000); ++d) {
      const std::uint64_t edge = (d * kModulus + range - 1) / range;
      for (const std::uint64_t s : {edge - 1, edge, edge + 1, kModulus - 1}) {
        if (s >= kModulus) continue;
        ASSERT_EQ(drawOfTwoPower(static_cast<std::uint32_t>(s), bits), drawFromState(s, range))
            << s << " of 2^" << bits;
      }
    }
  }
  std::mt19937_64 rng(7);
  for (const std::uint64_t range : {1u, 2u, 7u, 17u, 37u, 95u, 99u, 128u, 255u, 256u, 1024u, 65536u}) {
    std::vector<std::uint64_t> states = {0, 1, 2, kModulus - 1, kModulus - 2};
    // The states on either side of every step of the draw.
    for (std::uint64_t d = 1; d < std::min<std::uint64_t>(range, 2000); ++d) {
      const std::uint64_t edge = (d * kModulus + range - 1) / range;
      for (const std::uint64_t s : {edge - 1, edge, edge + 1}) {
        if (s < kModulus) states.push_back(s);
      }
    }
    for (int i = 0; i < 10000; ++i) states.push_back(rng() % kModulus);
    for (const std::uint64_t s : states) {
      ASSERT_EQ(drawOf(s, range), drawFromState(s, range)) << s << " of " << range;
    }
  }
}

TEST(MultiplierPower, MatchesRepeatedSteps) {
  std::uint64_t state = 1;
  for (std::uint64_t m = 0; m <= 70000; ++m) {
    ASSERT_EQ(multiplierPower(m), state) << m;
    state = minimalStandardNext(state);
  }
  // 16807 is a primitive root mod M: its order is M - 1.
  EXPECT_EQ(multiplierPower(kModulus - 1), 1u);
  EXPECT_EQ(multiplierPower(3 * (kModulus - 1) + 5), multiplierPower(5));
  EXPECT_EQ(multiplierPower((std::uint64_t{1} << 40) + 17),
            mulMod(multiplierPower(std::uint64_t{1} << 40), multiplierPower(17)));
  EXPECT_NE(multiplierPower((kModulus - 1) / 2), 1u);
}

}  // namespace
}  // namespace qz
