#pragma once
// The line cipher: a keyed transposition of the line's positions and a keyed
// substitution over the 95 printable characters, both drawn from the key set
// through the chained draw. Decoding undoes encoding when it starts from the
// same key set and sees the same lines in the same order. The rules are
// line_core.h's; here the draws are made for them, a line's or a batch's at
// once by the draw engine, and one line at a time.

#include <array>
#include <cstdint>
#include <string>

#include "keys/key_set.h"
#include "schedule/draw_engine.h"
#include "textcipher/line_core.h"

namespace qz {

struct LineCipherState {
  // T(1..256): the transposition of the last line transformed alone; entry
  // 0 unused.
  std::array<std::int16_t, 257> table{};
  // P(1..256): the previous line's table, kept only with debugging statistics.
  std::array<std::int16_t, 257> previous{};
  UseCounts counts;
  DebugCounters debug;

  LineCipherState();
  void wipe();  // both tables and the B and C use counts
};

// The draws of laid-out lines 0 .. lines - 1 (line_core.h) from the engine,
// in one call: line i's shuffle (range: its length), then its substitution
// (range 95, counted in `counts` when given), one line after another, each
// to where its characters lie in `shuffles` and `draws`.
void drawLines(DrawEngine& engine, KeySet& keys, const std::uint32_t* start, std::size_t lines,
               std::uint8_t* shuffles, std::uint8_t* draws, UseCounts* counts);

// Transforms the line (at most 255 characters) in place and advances the
// key set, its draws made by the engine in one call: the line typed at the
// console.
void lineCipher(std::string& line, Direction direction, DebugStatistics debug, DrawEngine& engine, KeySet& keys,
                LineCipherState& state);

// The same, its draws one chained draw after another and the plain kernels:
// the reference that the engine and the batches are checked against.
void lineCipher(std::string& line, Direction direction, DebugStatistics debug, KeySet& keys,
                LineCipherState& state);

}  // namespace qz
