// The plain kernels: portable C++, one element at a time, the reference for
// every other set (and the set that a processor without one runs).

#include "kernels/kernel_sets.h"
#include "keys/seed_arithmetic.h"
#include "platform/line_scan.h"

namespace qz {

namespace plain {

void drawJ(std::uint64_t a, std::size_t n, std::uint64_t nB, std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i) {
    a = stepReduced(a);
    out[i] = static_cast<std::uint8_t>(drawOf(a, nB));
  }
}

void reduceStates(std::uint32_t* states, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) states[i] = reduceLazy(states[i]);
}

void stepBlocks(const SeedSteps& steps, std::uint64_t a, std::size_t n, std::uint64_t nB, std::uint8_t* js) {
  stepSeeds(steps);
  drawJ(a, n, nB, js);
}

void drawsOf(const std::uint32_t* states, std::size_t n, std::uint64_t range, std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(drawOf(states[i], range));
}

// x is at most 412, so the remainder is x less 95 for each of 95, 190, 285
// and 380 that x reaches; a negative x (a control character) is its own
// remainder.
void substitute(char* text, const std::uint8_t* draws, std::size_t n, bool encode) {
  for (std::size_t i = 0; i < n; ++i) {
    const int c = static_cast<unsigned char>(text[i]);
    const int r = draws[i];
    const int x = encode ? (c - 32) + r : (c - 32) + 190 - r;
    const int rem = x - 95 * ((x >= 95) + (x >= 190) + (x >= 285) + (x >= 380));
    text[i] = static_cast<char>(32 + rem);
  }
}

}  // namespace plain

namespace {

void transposeBits(std::uint8_t* const* blocks, std::size_t count, const std::uint16_t* bits) {
  constexpr std::size_t kHalf = 512;
  for (std::size_t n = 0; n < count; ++n) {
    std::uint8_t* const block = blocks[n];
    for (std::size_t i = 0; i < kHalf; ++i) {
      const unsigned u = bits[i], v = bits[i + kHalf];
      // Both bits are read before either byte changes; a pair within one
      // byte then flips both of its bits exactly when they differ.
      const unsigned flip = ((block[u >> 3] >> (u & 7)) ^ (block[v >> 3] >> (v & 7))) & 1u;
      block[u >> 3] = static_cast<std::uint8_t>(block[u >> 3] ^ (flip << (u & 7)));
      block[v >> 3] = static_cast<std::uint8_t>(block[v >> 3] ^ (flip << (v & 7)));
    }
  }
}

}  // namespace

Kernels plainSet() {
  return Kernels{.name = "plain",
                 .drawJ = plain::drawJ,
                 .reduceStates = plain::reduceStates,
                 .stepBlocks = plain::stepBlocks,
                 .drawsOf = plain::drawsOf,
                 .substitute = plain::substitute,
                 .transposeBits = transposeBits,
                 .ordinaryRun = ordinaryRun};
}

}  // namespace qz
