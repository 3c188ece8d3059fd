#pragma once
// Key derivation without any dialogue: the LOW expansion of seven fractional
// seeds into 1 + 11 + 47 seeds, and the conversion of passwords into sums.

#include <cstdint>
#include <functional>
#include <string_view>

#include "keys/key_set.h"

namespace qz {

// The LOW expansion. entry(k), k = 1..7, performs entry k and returns the
// fractional seed it set; the expansion runs the fractional generator from
// it. Sets nB = 11, nC = 47 and fills A, B(1..11), C(1..47). The fractional
// seed after the last step is left in `seed`.
void lowDerivation(KeySet& keys, float& seed, const std::function<float(int k)>& entry);

// LOW password entry k (1..7): adds the password's weighted characters to the
// carried sum (reset at k = 1), returns the fractional seed made from the sum
// before it is reduced modulo Q, and leaves the reduced sum in `sum`.
float lowPasswordSeed(std::string_view password, int k, std::uint64_t& sum);

// HIGH password entry: cuts the password into `count` chunks of
// floor(length / count) characters and stores one seed per chunk in
// seeds[0..count-1]; each seed is the reduced sum of the chunks before it plus
// the full sum of its own chunk.
void highPasswordSeeds(std::string_view password, int count, std::uint64_t* seeds);

}  // namespace qz
