/*
 * Counts seed uses in 32-bit tallies and empties them into 64-bit totals, which are then either
 * added to the caller's counters or discarded. Both ways settle first, so pending draws cannot
 * leak into the next count.
 */
#include "schedule/use_tally.h"

namespace qz {

void UseTally::add(const std::uint8_t* js, const std::uint8_t* ks, std::size_t n, std::uint64_t nB,
                   std::uint64_t nC) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++b.count[0][js[i]];
    ++c.count[0][ks[i]];
    ++b.count[1][js[i + 1]];
    ++c.count[1][ks[i + 1]];
    ++b.count[2][js[i + 2]];
    ++c.count[2][ks[i + 2]];
    ++b.count[3][js[i + 3]];
    ++c.count[3][ks[i + 3]];
  }
  for (; i < n; ++i) {
    ++b.count[0][js[i]];
    ++c.count[0][ks[i]];
  }
  pending += n;
  // Tested only after all n draws are counted, so pending can reach 2^30 - 1 + n, which must stay
  // below 2^32.
  if (pending >= kLimit) settle(nB, nC);
}

void UseTally::settle(std::uint64_t nB, std::uint64_t nC) {
  b.moveTo(countedB.data(), nB);
  c.moveTo(countedC.data(), nC);
  pending = 0;
}

void UseTally::moveTo(UseCounts& counts, std::uint64_t nB, std::uint64_t nC) {
  settle(nB, nC);
  for (std::uint64_t j = 1; j <= nB; ++j) addCount(counts.b[j], countedB[j]);
  for (std::uint64_t k = 1; k <= nC; ++k) addCount(counts.c[k], countedC[k]);
  countedB.fill(0);
  countedC.fill(0);
}

void UseTally::clear(std::uint64_t nB, std::uint64_t nC) {
  settle(nB, nC);
  countedB.fill(0);
  countedC.fill(0);
}

}  // namespace qz
