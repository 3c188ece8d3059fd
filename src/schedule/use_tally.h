#pragma once
// How often each seed occurs among many draws: tallies that a thread keeps
// of the draws it made, for the rounds' seeds and for the statistics log.

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "keys/key_set.h"

namespace qz {

// Adds n to a counter of any integer type, wrapping as the type wraps.
template <typename T>
void addCount(T& counter, std::uint64_t n) {
  using U = std::make_unsigned_t<T>;
  counter = static_cast<T>(static_cast<U>(static_cast<U>(counter) + static_cast<U>(n)));
}

// In four tallies taken in turn, so that equal seeds in a row do not wait
// for one another's count.
template <std::size_t N>
struct SeedCounts {
  std::array<std::array<std::uint32_t, N>, 4> count{};
  void add(const std::uint8_t* seeds, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      ++count[0][seeds[i]];
      ++count[1][seeds[i + 1]];
      ++count[2][seeds[i + 2]];
      ++count[3][seeds[i + 3]];
    }
    for (; i < n; ++i) ++count[0][seeds[i]];
  }
  // Adds the counts of seeds 1..size to out and starts again from zero.
  void moveTo(std::uint64_t* out, std::uint64_t size) {
    for (std::size_t v = 1; v <= size; ++v) {
      out[v] += std::uint64_t{count[0][v]} + count[1][v] + count[2][v] + count[3][v];
      count[0][v] = count[1][v] = count[2][v] = count[3][v] = 0;
    }
  }
};

// The uses of B and C by the counting draws that one thread handed on, on
// cache lines of its own.
struct alignas(64) UseTally {
  SeedCounts<kCapacityB + 1> b;
  SeedCounts<kCapacityC + 1> c;
  std::uint64_t pending = 0;  // draws in b and c
  std::array<std::uint64_t, kCapacityB + 1> countedB{};
  std::array<std::uint64_t, kCapacityC + 1> countedC{};

  // The j and k of n draws, counted in one pass.
  void add(const std::uint8_t* js, const std::uint8_t* ks, std::size_t n, std::uint64_t nB, std::uint64_t nC);
  // Adds what was counted to `counts` and starts again from zero.
  void moveTo(UseCounts& counts, std::uint64_t nB, std::uint64_t nC);
  void clear(std::uint64_t nB, std::uint64_t nC);

 private:
  // The 32-bit tallies are emptied into the 64-bit counts before they could
  // fill up.
  static constexpr std::uint64_t kLimit = std::uint64_t{1} << 30;
  void settle(std::uint64_t nB, std::uint64_t nC);
};

}  // namespace qz
