#pragma once
// The line cipher: a keyed transposition of the line's positions and a keyed
// substitution over the 95 printable characters, both drawn from the key set
// through the chained draw. Decoding undoes encoding when it starts from the
// same key set and sees the same lines in the same order.

#include <array>
#include <cstdint>
#include <string>

#include "keys/key_set.h"
#include "keys/stats_log.h"  // DebugCounters

namespace qz {

struct LineCipherState {
  // T(1..256): the transposition of the current line; entry 0 unused.
  std::array<std::int16_t, 257> table{};
  // P(1..256): the previous line's table, kept only with debugging statistics.
  std::array<std::int16_t, 257> previous{};
  UseCounts counts;
  DebugCounters debug;

  LineCipherState();
  void wipe();  // both tables and the B and C use counts
};

// Transforms the line (at most 255 characters) in place and advances the key set.
void lineCipher(std::string& line, Direction direction, bool debugStatistics, KeySet& keys,
                LineCipherState& state);

}  // namespace qz
