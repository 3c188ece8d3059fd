#pragma once
// The key set: master seed A, key group B (capacity 37) and key group C
// (capacity 99). Every use of a seed advances it, so the key set is also the
// running state of both ciphers.

#include <array>
#include <cstdint>

namespace qz {

inline constexpr int kCapacityB = 37;
inline constexpr int kCapacityC = 99;
inline constexpr int kHighSizeB = 7;
inline constexpr int kHighSizeC = 17;
inline constexpr int kLowSizeB = 11;
inline constexpr int kLowSizeC = 47;

// Both ciphers run the same draws in each direction.
enum class Direction { Encode, Decode };

struct KeySet {
  std::uint64_t a = 0;
  // Indices 1..nB and 1..nC are used; entry 0 is never touched.
  std::array<std::uint64_t, kCapacityB + 1> b{};
  std::array<std::uint64_t, kCapacityC + 1> c{};
  int nB = kHighSizeB;
  int nC = kHighSizeC;

  int seedCount() const { return 1 + nB + nC; }
};

// What the statistics log reports: how often each seed of B and C was picked
// by a counting draw, and how often each character or byte value was
// produced. 64 bits: no file the programs can take makes them wrap.
using UseCount = std::int64_t;

struct UseCounts {
  std::array<UseCount, kCapacityB + 1> b{};
  std::array<UseCount, kCapacityC + 1> c{};
  std::array<UseCount, 256> output{};

  void countDraw(int j, int k) {
    ++b[static_cast<std::size_t>(j)];
    ++c[static_cast<std::size_t>(k)];
  }
  void countOutput(unsigned value) { ++output[value]; }
};

// What the log's debugging section reports: how the text cipher's
// transposition tables behaved, counted with debugging statistics.
struct DebugCounters {
  float transpositions = 0;
  float coincidencesT1 = 0;  // positions whose table entry equals the previous line's
  float coincidencesT2 = 0;  // positions the transposition leaves in place
};

}  // namespace qz
