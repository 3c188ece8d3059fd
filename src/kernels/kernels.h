#pragma once
// The loops that have a form for an instruction set, in one table. The plain
// set (portable C++, kernels_plain.cc) is the reference: every other set
// gives the same bytes, and is tested against it. The table the programs use
// is chosen once, from the processor's features, when it is first asked for;
// a build with QZ_KERNELS=plain always chooses the plain set.

#include <cstddef>
#include <cstdint>
#include <span>

#include "kernels/seed_steps.h"

namespace qz {

// The bit transposition takes up to this many blocks of 128 bytes at once.
inline constexpr std::size_t kBitSliceBlocks = 8;
// Bytes a line scan may read past the last byte it looks at: a buffer that
// is scanned keeps them spare, so that a vector load never reaches beyond it.
inline constexpr std::size_t kScanSlack = 16;

struct Kernels {
  const char* name;

  // The key schedule.
  // out[i] = drawOf(a_(i+1), nB) for i < n, where a_m is A after m steps
  // from a (below M): the j of n draws in a row.
  void (*drawJ)(std::uint64_t a, std::size_t n, std::uint64_t nB, std::uint8_t* out);
  // states[i] = reduceLazy(states[i]) for i < n.
  void (*reduceStates)(std::uint32_t* states, std::size_t n);
  // One turn of the one-thread blocks: stepSeeds(steps), and drawJ(a, n,
  // nB, js) for the block after, its lanes of A beside the steps.
  void (*stepBlocks)(const SeedSteps& steps, std::uint64_t a, std::size_t n, std::uint64_t nB, std::uint8_t* js);

  // The draws mapped to their ranges.
  // out[i] = drawOf(states[i], range) for i < n and a range below 256;
  // nothing outside out[0..n) is written (other threads may write beside it).
  void (*drawsOf)(const std::uint32_t* states, std::size_t n, std::uint64_t range, std::uint8_t* out);

  // The text program's substitution of n characters (codes 1 to 255) with
  // their draws r (1 to 95): c' = 32 + x % 95 (the truncating remainder), x =
  // (c - 32) + r when encoding and (c - 32) + 190 - r when decoding.
  void (*substitute)(char* text, const std::uint8_t* draws, std::size_t n, bool encode);

  // The binary program's bit transposition of `count` blocks (at most
  // kBitSliceBlocks) that share one table: for i < 512, bits[i] and bits[i +
  // 512] of each block exchanged (bit x is bit x % 8 of byte x / 8), both
  // read before either is written.
  void (*transposeBits)(std::uint8_t* const* blocks, std::size_t count, const std::uint16_t* bits);

  // The scan that text lines are cut by: how many of the n bytes at p come
  // before the first CR, LF or NUL (n when there is none); p[0, n +
  // kScanSlack) may be read.
  std::size_t (*ordinaryRun)(const char* p, std::size_t n);
};

// The set chosen for this processor: the one a draw engine runs, and with it
// the programs, unless it is given another.
const Kernels& kernels();
// The reference.
const Kernels& plainKernels();
// Every set this processor can run, the plain one first, for the tests and
// benchmarks that compare them.
std::span<const Kernels* const> kernelSets();

}  // namespace qz
