/*
 * Takes a range of draws through three reused buffers on the calling thread. A block gets its j in
 * one turn, its k in the next and its C states in the one after, then is handed over, so blocks
 * leave in draw order. The seeds carry the state from turn to turn, and the buffers keep
 * key-dependent values until they are wiped.
 */
#include "schedule/serial_draws.h"

#include <algorithm>

#include "keys/seed_arithmetic.h"
#include "run/secure_zero.h"

namespace qz {

SerialDraws::SerialDraws(std::size_t block, const Kernels& kernels) : block_(block), kernels_(kernels) {
  for (Block& b : blocks_) {
    b.js.resize(block_);
    b.ks.resize(block_);
    b.states.resize(block_);
  }
}

void SerialDraws::wipe() {
  for (Block& b : blocks_) {
    secureZeroElements(b.js);
    secureZeroElements(b.ks);
    secureZeroElements(b.states);
  }
}

SerialDraws::Block* SerialDraws::take(int t, std::uint64_t from, std::uint64_t end) {
  if (from >= end) return nullptr;
  Block* b = &blocks_[t];
  b->first = from;
  // The minimum is taken in 64 bits, before the narrowing, so a long remainder cannot be truncated
  // to a wrong size.
  b->size = static_cast<std::size_t>(std::min<std::uint64_t>(end - from, block_));
  return b;
}

void SerialDraws::draw(Seeds& seeds, std::uint64_t first, std::uint64_t count, const HandOver& handOver,
                       UseTally& tally) {
  const std::uint64_t end = first + count;
  Block* made = nullptr;                  // its k are made: its C states next
  Block* next = take(0, first, end);      // its j are made: its k next
  kernels_.drawJ(seeds.a, next->size, seeds.nB, next->js.data());
  seeds.a = mulMod(seeds.a, multiplierPower(next->size));
  // Ten draws in blocks of 4 give sizes 4, 4 and 2 and take four turns, the first handing nothing
  // on. Buffer t can be refilled because its block was handed over the turn before.
  for (int t = 1; made != nullptr || next != nullptr; t = (t + 1) % 3) {
    Block* after = next != nullptr ? take(t, next->first + next->size, end) : nullptr;
    turn(seeds, made, next, after);
    if (made != nullptr) {
      if (seeds.track) {
        for (std::size_t i = 0; i < made->size; ++i) {
          seeds.usedB[made->js[i]] = 1;
          seeds.usedC[made->ks[i]] = 1;
        }
      }
      handOver(made->first, made->first + made->size, made->states.data(), made->js.data(), made->ks.data(),
               tally);
    }
    made = next;
    next = after;
  }
  for (std::uint64_t j = 1; j <= seeds.nB; ++j) seeds.b[j] = reduceLazy(seeds.b[j]);
  for (std::uint64_t k = 1; k <= seeds.nC; ++k) seeds.c[k] = reduceLazy(seeds.c[k]);
}

void SerialDraws::turn(Seeds& seeds, Block* made, Block* next, Block* after) {
  SeedSteps w;
  if (next != nullptr) {
    w.js = next->js.data();
    w.ks = next->ks.data();
    w.nBside = next->size;
  }
  if (made != nullptr) {
    w.kc = made->ks.data();
    w.states = made->states.data();
    w.nCside = made->size;
  }
  w.b = seeds.b.data();
  w.c = seeds.c.data();
  w.useKOf(seeds.kOf);
  const std::size_t n = after != nullptr ? after->size : 0;
  kernels_.stepBlocks(w, seeds.a, n, seeds.nB, after != nullptr ? after->js.data() : nullptr);
  // A moves past just the draws whose j this turn made, ready for the block after them.
  seeds.a = mulMod(seeds.a, multiplierPower(n));
}

}  // namespace qz
