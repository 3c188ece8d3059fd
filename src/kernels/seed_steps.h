#pragma once
// The steps of the seeds of B and C, one draw at a time: the chains through
// memory (a seed from one use to the next) that no vector can take, shared
// by every kernel set and by the rounds of the draw engine.

#include <array>
#include <cstddef>
#include <cstdint>

#include "keys/constants.h"
#include "keys/key_set.h"
#include "keys/seed_arithmetic.h"

namespace qz {

// The k of a lazy state x of B: floor(x * nC / M) + 1 with one multiply in
// double precision. For 0 < x < M the quotient is never whole (M is prime)
// and lies at least 1/M from the next whole number, far beyond the rounding
// error (below nC * 2^-52), so its floor is exact. A lazy state above M (the
// state x - M is below 2^16) gives a quotient just above nC, whose draw is 1:
// the table maps q = nC there. A state of 0 gives 0 and the draw 1.
struct KOfState {
  double scale = 0;
  std::array<std::uint8_t, kCapacityC + 1> k{};
  void set(std::uint64_t nC) {
    scale = static_cast<double>(nC) / static_cast<double>(kModulus);
    for (std::uint64_t q = 0; q < nC; ++q) k[q] = static_cast<std::uint8_t>(q + 1);
    k[nC] = 1;
  }
};

// The B steps of some draws beside the C steps of others, in one loop: the
// two chains through memory are independent, so the processor overlaps
// them. B side: the j of each draw in, its k out; C side: the k of each draw
// in, its lazy C state out. Held in a local copy by each loop, so that the
// compiler need not reload the fields after each store.
struct SeedSteps {
  const std::uint8_t* js = nullptr;
  std::uint8_t* ks = nullptr;
  std::size_t nBside = 0;
  const std::uint8_t* kc = nullptr;
  std::uint32_t* states = nullptr;
  std::size_t nCside = 0;
  std::uint64_t* b = nullptr;  // the seeds, lazy, stepped in place
  std::uint64_t* c = nullptr;
  double kScale = 0;                     // KOfState::scale
  const std::uint8_t* kTable = nullptr;  // KOfState::k

  void useKOf(const KOfState& kOf) {
    kScale = kOf.scale;
    kTable = kOf.k.data();
  }
};

// Draw i of the B side: B(j) steps, and its state gives k.
inline void stepB(const SeedSteps& w, std::size_t i) {
  const std::uint8_t j = w.js[i];
  const std::uint64_t x = lazyStep(w.b[j]);
  w.b[j] = x;
  w.ks[i] = w.kTable[static_cast<std::int64_t>(static_cast<double>(static_cast<std::int64_t>(x)) * w.kScale)];
}

// Draw i of the C side: C(k) steps, and its lazy state is the draw's.
inline void stepC(const SeedSteps& w, std::size_t i) {
  const std::uint8_t k = w.kc[i];
  const std::uint64_t y = lazyStep(w.c[k]);
  w.c[k] = y;
  w.states[i] = static_cast<std::uint32_t>(y);
}

// Every step of both sides, from draw `from` on; the two in turn while both
// have draws left.
inline void stepSeeds(const SeedSteps& steps, std::size_t from = 0) {
  const SeedSteps w = steps;
  const std::size_t both = w.nBside < w.nCside ? w.nBside : w.nCside;
  std::size_t i = from;
  for (; i + 2 <= both; i += 2) {
    stepB(w, i);
    stepC(w, i);
    stepB(w, i + 1);
    stepC(w, i + 1);
  }
  for (; i < both; ++i) {
    stepB(w, i);
    stepC(w, i);
  }
  for (std::size_t n = i; n < w.nBside; ++n) stepB(w, n);
  for (std::size_t n = i; n < w.nCside; ++n) stepC(w, n);
}

}  // namespace qz
