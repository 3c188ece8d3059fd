#include "textcipher/line_core.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "run/secure_zero.h"

namespace qz {

namespace {

constexpr std::size_t kMostLine = 256;  // a line and the entry 0 of its table

int lengthOf(const std::uint32_t* start, std::size_t i) { return static_cast<int>(start[i + 1] - start[i] - 2); }

struct Identity {
  std::array<std::uint8_t, kMostLine> t{};
  constexpr Identity() {
    for (std::size_t p = 0; p < kMostLine; ++p) t[p] = static_cast<std::uint8_t>(p);
  }
};
constexpr Identity kIdentity;

// T(1..length) at table[1..length] from the line's shuffle draws: T starts
// as the identity, then for p = 1..length T(p) and T(s) change places, s
// the draw of p.
inline void shuffleTable(std::uint8_t* table, const std::uint8_t* shuffle, int length) {
  std::memcpy(table + 1, kIdentity.t.data() + 1, static_cast<std::size_t>(length));
  for (int p = 1; p <= length; ++p) std::swap(table[p], table[shuffle[p - 1]]);
}

// Exchanges the characters at T(i) and T(i + half) for i = 1..half, with
// the line's table entries at t[0..2*half); its own inverse.
inline void pairSwap(char* line, const std::uint8_t* t, int half) {
  for (int i = 0; i < half; ++i) std::swap(line[t[i] - 1], line[t[i + half] - 1]);
}

// How often each character occurs, added to the histogram, in four tallies
// taken in turn so that equal characters in a row do not wait for one
// another's count.
void countCharacters(const char* text, std::size_t n, std::uint32_t* histogram) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++histogram[static_cast<unsigned char>(text[i])];
    ++histogram[256 + static_cast<unsigned char>(text[i + 1])];
    ++histogram[512 + static_cast<unsigned char>(text[i + 2])];
    ++histogram[768 + static_cast<unsigned char>(text[i + 3])];
  }
  for (; i < n; ++i) ++histogram[static_cast<unsigned char>(text[i])];
}

}  // namespace

void cipherLines(char* text, const std::uint32_t* start, std::size_t first, std::size_t end,
                 std::uint8_t* shuffles, std::uint8_t* draws, Direction direction, DebugStatistics debug,
                 const Kernels& kernels, std::array<std::uint64_t, 256>& output) {
  const bool encode = direction == Direction::Encode;
  const std::size_t begin = start[first], size = start[end] - start[first];
  std::uint8_t table[kMostLine];
  auto transpose = [&] {
    for (std::size_t i = first; i < end; ++i) {
      const int n = lengthOf(start, i);
      if (n == 0) continue;
      std::uint8_t* shuffle = shuffles + start[i];
      shuffleTable(table, shuffle, n);
      pairSwap(text + start[i], table + 1, n / 2);
      if (debug == DebugStatistics::Kept) std::copy_n(table + 1, n, shuffle);
    }
  };
  if (!encode) transpose();
  for (std::size_t i = first; i < end; ++i) {
    draws[start[i + 1] - 2] = 0;
    draws[start[i + 1] - 1] = 0;
  }
  kernels.substitute(text + begin, draws + begin, size, encode);
  for (std::size_t i = first; i < end; ++i) {
    text[start[i + 1] - 2] = '\r';
    text[start[i + 1] - 1] = '\n';
  }
  std::uint32_t histogram[4 * 256] = {};
  countCharacters(text + begin, size, histogram);
  histogram[static_cast<unsigned char>('\r')] -= static_cast<std::uint32_t>(end - first);
  histogram[static_cast<unsigned char>('\n')] -= static_cast<std::uint32_t>(end - first);
  if (encode) transpose();
  for (std::size_t v = 0; v < 256; ++v) {
    output[v] += histogram[v] + histogram[256 + v] + histogram[512 + v] + histogram[768 + v];
  }
  secureZero(table, sizeof table);
}

void countCoincidences(const std::uint8_t* table, int length, std::array<std::int16_t, 257>& previous,
                       DebugCounters& debug) {
  if (length == 0) return;
  for (int p = 1; p <= length; ++p) {
    const auto at = static_cast<std::size_t>(p);
    if (previous[at] == table[p - 1]) debug.coincidencesT1 += 1;
    previous[at] = table[p - 1];
    if (table[p - 1] == p) debug.coincidencesT2 += 1;
  }
  debug.transpositions += static_cast<float>(length);
}

}  // namespace qz
