#pragma once
// The line cipher: a keyed transposition of the line's positions and a keyed
// substitution over the 95 printable characters, both drawn from the key set
// through the chained draw. Decoding undoes encoding when it starts from the
// same key set and sees the same lines in the same order.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "keys/key_set.h"

namespace qz {

// Counters of the statistics log's debugging section.
struct DebugCounters {
  float transpositions = 0;
  float coincidencesT1 = 0;  // positions whose table entry equals the previous line's
  float coincidencesT2 = 0;  // positions the transposition leaves in place
};

// The lines of the log's debugging section.
std::vector<std::string> debugSectionLines(const DebugCounters& debug);

// Whether the line cipher keeps its debugging counters (and the previous
// line's table they compare with) for the statistics log.
enum class DebugStatistics : bool { Off = false, Kept = true };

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
void lineCipher(std::string& line, Direction direction, DebugStatistics debug, KeySet& keys,
                LineCipherState& state);

}  // namespace qz
