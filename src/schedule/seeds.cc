/*
 * Copies a key set into reduced working seeds and back, with a flag from load deciding whether the
 * use marks matter in store.
 */
#include "schedule/seeds.h"

namespace qz {

void Seeds::load(const KeySet& keys) {
  nB = static_cast<std::uint64_t>(keys.nB);
  nC = static_cast<std::uint64_t>(keys.nC);
  kOf.set(nC);
  a = keys.a % kModulus;
  track = false;
  for (int j = 1; j <= keys.nB; ++j) {
    b[j] = keys.b[j] % kModulus;
    track |= keys.b[j] >= kModulus;
  }
  for (int k = 1; k <= keys.nC; ++k) {
    c[k] = keys.c[k] % kModulus;
    track |= keys.c[k] >= kModulus;
  }
  usedB.fill(0);
  usedC.fill(0);
}

void Seeds::store(KeySet& keys) const {
  keys.a = a;
  for (int j = 1; j <= keys.nB; ++j) {
    // When track is false, every loaded seed was already below M, so writing back unused ones
    // changes nothing.
    if (!track || usedB[j]) keys.b[j] = b[j];
  }
  for (int k = 1; k <= keys.nC; ++k) {
    if (!track || usedC[k]) keys.c[k] = c[k];
  }
}

}  // namespace qz
