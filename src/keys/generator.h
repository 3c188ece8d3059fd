#pragma once
// The two generators: the minimal standard generator (Park-Miller), exact on
// 64-bit integers, and the single-precision fractional generator used only
// while a key set is derived.

#include <cstdint>

#include "keys/constants.h"
#include "keys/key_set.h"

namespace qz {

// Advances a seed by one minimal standard step. Seeds of any size are reduced
// first, so the product never overflows; the product (below 2^46) is then
// reduced with the Mersenne identity 2^31 = 1 (mod 2^31 - 1).
constexpr std::uint64_t minimalStandardNext(std::uint64_t seed) {
  if (seed >= kModulus) seed %= kModulus;
  const std::uint64_t product = kMultiplier * seed;
  std::uint64_t r = (product & kModulus) + (product >> 31);
  if (r >= kModulus) r -= kModulus;
  return r;
}

// The draw 1..range from a state below the modulus.
constexpr int drawFromState(std::uint64_t state, std::uint64_t range) {
  return static_cast<int>(state * range / kModulus) + 1;
}

// One step of the seed in place, returning the draw 1..range.
constexpr int minimalStandardStep(std::uint64_t& seed, std::uint64_t range) {
  seed = minimalStandardNext(seed);
  return drawFromState(seed, range);
}

struct ChainedDraw {
  int j;  // seed of B that was used, 1..nB
  int k;  // seed of C that was used, 1..nC
  int r;  // the result, 1..range
};

// A picks j in B, B(j) picks k in C, C(k) gives the result; all three advance.
inline ChainedDraw chainedDraw(KeySet& keys, std::uint64_t range) {
  const int j = minimalStandardStep(keys.a, static_cast<std::uint64_t>(keys.nB));
  const int k = minimalStandardStep(keys.b[j], static_cast<std::uint64_t>(keys.nC));
  const int r = minimalStandardStep(keys.c[k], range);
  return {j, k, r};
}

// The chained draw that also counts the use of B(j) and C(k).
inline ChainedDraw countingChainedDraw(KeySet& keys, UseCounts& counts, std::uint64_t range) {
  const ChainedDraw d = chainedDraw(keys, range);
  counts.countDraw(d.j, d.k);
  return d;
}

// (seed + a)^b with b = 5/2, computed as x*x*sqrt(x) in double precision and
// rounded once to single precision. Every operation is a correctly rounded
// IEEE operation, so the result is the same on every machine and library.
float fractionalPower(float x);

// One fractional step: the seed becomes the fractional part of the power; the
// draw is trunc(seed * range) + 1. All in single precision.
int fractionalStep(float& seed, float range);

// The scaling of number entry: divide by 100 at least once, until 1 or less.
float scaleToUnit(float y);

// floor(M * (1 - z)) and floor(M * z), exact for a single-precision z in [0, 1).
std::uint64_t seedFromComplement(float z);
std::uint64_t seedFromFraction(float z);

}  // namespace qz
