#pragma once
// The line cipher's rules, in one place: how lines are transformed from
// their draws. Each character of a line of L characters has a shuffle draw
// (range L) and a substitution draw (range 95); the caller makes them (the
// draw engine for the programs, one chained draw after another for the
// reference the engine is checked against), and nothing here touches the
// key set. The shuffle builds the line's table T, a permutation of 1..L;
// decoding exchanges the pairs T(i), T(i + L/2) before the substitution,
// encoding after it.
//
// Lines are laid out as they are written: line i is text[start[i],
// start[i + 1] - 2), followed by CR LF, and its draws lie where its
// characters lie.

#include <array>
#include <cstddef>
#include <cstdint>

#include "kernels/kernels.h"
#include "keys/key_set.h"

namespace qz {

// The range of the substitution's draws: the printable characters 32 to 126.
inline constexpr int kPrintable = 95;

// Whether the cipher carries a character as it is: one of the printable
// codes 32 to 126 (any other comes back as another character).
constexpr bool isPrintable(unsigned char c) { return static_cast<unsigned>(c - 32u) < unsigned{kPrintable}; }

// Whether any of the n characters lies outside the printable codes.
inline bool anyOutside(const char* text, std::size_t n) {
  unsigned outside = 0;
  for (std::size_t i = 0; i < n; ++i) outside |= isPrintable(static_cast<unsigned char>(text[i])) ? 0u : 1u;
  return outside != 0;
}

// Whether the line cipher keeps its debugging counters (and the previous
// line's table they compare with) for the statistics log.
enum class DebugStatistics : bool { Off = false, Kept = true };

// Lines first .. end - 1 through the line cipher, in place. The
// substitution goes over all their characters at once with the kernels'
// substitute, the line ends among them (their draws set to 0 here, their CR
// LF put back after); each character it gives is counted in `output`. With
// debugging statistics kept, each line's table T(1..L) replaces its shuffle
// draws, for countCoincidences.
void cipherLines(char* text, const std::uint32_t* start, std::size_t first, std::size_t end,
                 std::uint8_t* shuffles, std::uint8_t* draws, Direction direction, DebugStatistics debug,
                 const Kernels& kernels, std::array<std::uint64_t, 256>& output);

// The debugging counts of one line's table (T(1..length) at table[0,
// length)) against the previous line's, which it then replaces; the lines
// in their order.
void countCoincidences(const std::uint8_t* table, int length, std::array<std::int16_t, 257>& previous,
                       DebugCounters& debug);

}  // namespace qz
