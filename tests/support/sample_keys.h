#pragma once
// The key set that the tests encipher and save with, the same for the same
// arguments: seeds spread over the generator's range, and among them the
// edges that a key file may hold, from 0 to 2^40 - 1 (the widest the
// programs write): B(1) is M and C(2) is 2^40 - 1, which every draw reduces
// first, and C(3) is 0, which stays 0.

#include <cstdint>
#include <random>

#include "keys/constants.h"
#include "keys/key_set.h"

namespace qz::testing {

inline KeySet sampleKeys(std::uint32_t variant = 0, int nB = kLowSizeB, int nC = kLowSizeC) {
  std::mt19937 rng(20260101 + variant);
  const auto seed = [&] { return 1 + rng() % (kModulus - 1); };
  KeySet keys;
  keys.nB = nB;
  keys.nC = nC;
  keys.a = seed();
  for (int j = 1; j <= nB; ++j) keys.b[j] = seed();
  for (int k = 1; k <= nC; ++k) keys.c[k] = seed();
  keys.b[1] = kModulus;
  if (nC >= 3) {
    keys.c[2] = (std::uint64_t{1} << 40) - 1;
    keys.c[3] = 0;
  }
  return keys;
}

}  // namespace qz::testing
