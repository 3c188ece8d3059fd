#pragma once
// The key set as the draw engine steps it: every seed reduced below M once,
// so that the products of the steps fit 64 bits, and which seeds were used.

#include <array>
#include <cstdint>

#include "kernels/seed_steps.h"
#include "keys/key_set.h"

namespace qz {

struct Seeds {
  std::uint64_t a = 0;
  std::array<std::uint64_t, kCapacityB + 1> b{};
  std::array<std::uint64_t, kCapacityC + 1> c{};
  std::array<std::uint8_t, kCapacityB + 1> usedB{};
  std::array<std::uint8_t, kCapacityC + 1> usedC{};
  std::uint64_t nB = 0, nC = 0;
  // Some seed of B or C is M or more, so an unused one must keep its value.
  bool track = false;
  KOfState kOf;

  void load(const KeySet& keys);
  // The key set as the draws leave it: a seed that no draw used keeps its
  // value as it was, unreduced (a seed below M is the same either way).
  void store(KeySet& keys) const;
};

}  // namespace qz
