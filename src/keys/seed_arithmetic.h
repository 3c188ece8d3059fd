#pragma once
// The arithmetic of the seeds that the key schedule in batches is made of:
// one step (in full or partly reduced), a product and a power modulo M =
// 2^31 - 1, and the draw from a
// state without a division. Plain C++, the meaning that every vector form of
// these steps is tested against.

#include <array>
#include <cstddef>
#include <cstdint>

#include "keys/constants.h"

namespace qz {

// floor(state * range / M) + 1 for a state below M and a range up to 65536:
// the draw of drawFromState without a division.
constexpr int drawOf(std::uint64_t state, std::uint64_t range) {
  const std::uint64_t y = state * range;
  return static_cast<int>((y + 1 + (y >> 31)) >> 31) + 1;
}

// The same for a range of 2^bits (bits up to 16): M is so close to 2^31 that
// the draw is the state's top bits.
constexpr int drawOfTwoPower(std::uint32_t state, int bits) {
  return static_cast<int>(state >> (31 - bits)) + 1;
}

// One step of a seed kept only partly reduced: 16807 * s folded once, (p &
// M) + (p >> 31), which is congruent to it and, for any s below 2^32, again
// below 2^31 + 2^16. The steps of B and C keep their seeds so, which saves
// the comparison with M on the chain from one use of a seed to the next; a
// state handed on is reduced on its way out, and the seeds at the end.
constexpr std::uint64_t lazyStep(std::uint64_t s) {
  const std::uint64_t p = kMultiplier * s;
  return (p & kModulus) + (p >> 31);
}

// A partly reduced value below 2M, reduced.
constexpr std::uint32_t reduceLazy(std::uint64_t s) {
  return static_cast<std::uint32_t>(s >= kModulus ? s - kModulus : s);
}

// 16807 * s mod M for s below M.
constexpr std::uint64_t stepReduced(std::uint64_t s) { return reduceLazy(lazyStep(s)); }

// a * b mod M for a and b below 2^31.
constexpr std::uint64_t mulMod(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t p = a * b;
  const std::uint64_t r = (p & kModulus) + (p >> 31);
  return reduceLazy((r & kModulus) + (r >> 31));
}

// 16807^(d * 256^i) mod M for every byte d of an exponent below 2^32, made
// by the compiler.
struct MultiplierPowers {
  static constexpr std::size_t kDigits = 4;
  std::array<std::array<std::uint32_t, 256>, kDigits> t{};
  constexpr MultiplierPowers() {
    std::uint64_t base = kMultiplier;  // 16807^(256^i)
    for (std::size_t i = 0; i < kDigits; ++i) {
      std::uint64_t p = 1;
      for (std::size_t d = 0; d < 256; ++d) {
        t[i][d] = static_cast<std::uint32_t>(p);
        p = mulMod(p, base);
      }
      base = p;
    }
  }
};
inline constexpr MultiplierPowers kMultiplierPowers;

// 16807^m mod M: a product of four table entries, one for each byte of m;
// beyond the table, square and multiply.
constexpr std::uint64_t multiplierPower(std::uint64_t m) {
  std::uint64_t r = 1;
  if (m >> 32) {
    std::uint64_t base = kMultiplier, e = m;
    while (e) {
      if (e & 1) r = mulMod(r, base);
      base = mulMod(base, base);
      e >>= 1;
    }
    return r;
  }
  for (std::size_t i = 0; i < MultiplierPowers::kDigits; ++i) {
    const std::size_t digit = (m >> (8 * i)) & 255;
    if (digit != 0) r = mulMod(r, kMultiplierPowers.t[i][digit]);
  }
  return r;
}

}  // namespace qz
