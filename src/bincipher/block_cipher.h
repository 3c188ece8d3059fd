#pragma once
// The block cipher of the binary program: a byte substitution drawn from the
// key set, then a keyed transposition, on one working block of 128 bytes.
// Character scrambling exchanges whole bytes in 64 pairs (position table);
// bit scrambling exchanges single bits in 512 pairs (bit table). Decipher
// runs the two stages in the reverse order.
//
// The rules are in one place, the core at the end of this file: blocks
// transformed from their draws (cipherBlocks), tables rebuilt from theirs
// (shuffleEntries). The record loop feeds it the draws of the draw engine;
// the forms here that take the key set feed it one chained draw after
// another, with the plain kernels: the reference the loop is checked
// against.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "kernels/kernels.h"
#include "keys/key_set.h"

namespace qz {

inline constexpr int kBlockSize = 128;
using Block = std::array<std::uint8_t, kBlockSize>;

enum class Scrambling { Bit, Character };

// P(1..128), always a permutation of 1..128.
class PositionTable {
 public:
  static constexpr int kSize = kBlockSize;

  // Reversed order: P(i) = 129 - i.
  void setStart();
  // For i = 1..128: exchange P(i) and P(r), r a chained draw of range 128.
  void rebuild(KeySet& keys);
  // The same rebuild from its draws made ahead: draws[i] is r - 1 of entry i + 1.
  void shuffle(const std::uint16_t* draws);
  // out[i] = P(i + 1) - 1, the form transposeBytes takes, and back.
  void positions(std::uint8_t* out) const;
  void setPositions(const std::uint8_t* in);
  // Exchanges the bytes at P(i) and P(i + 64), i = 1..64 (transposeBytes).
  void transpose(Block& block) const;

  std::int16_t operator()(int i) const { return p_[static_cast<std::size_t>(i - 1)]; }
  void wipe();

 private:
  std::array<std::int16_t, kSize> p_{};
};

// One bit of a block: byte position 1..128 and a mask of one bit.
struct BitEntry {
  std::int16_t position = 0;
  std::int16_t mask = 0;
  bool operator==(const BitEntry&) const = default;
};

// Entries 1..1024, naming every bit of a block once.
class BitTable {
 public:
  static constexpr int kSize = 8 * kBlockSize;

  // Entry 8(p-1)+b is byte p, mask 2^(b-1).
  void setStart();
  // For i = 1..1024: exchange entries i and r, r a chained draw of range 1024.
  void rebuild(KeySet& keys);
  // The same rebuild from its draws made ahead: draws[i] is r - 1 of entry i + 1.
  void shuffle(const std::uint16_t* draws);
  // out[i] = the bit of entry i + 1 as 8 * (position - 1) + its bit number,
  // the form the kernels' transposeBits takes, and back.
  void bits(std::uint16_t* out) const;
  void setBits(const std::uint16_t* in);
  // Exchanges the bits of entries i and i + 512, i = 1..512 (the plain
  // kernels' transposeBits).
  void transpose(Block& block) const;

  const BitEntry& operator()(int i) const { return e_[static_cast<std::size_t>(i - 1)]; }
  void wipe();

 private:
  std::array<BitEntry, kSize> e_{};
};

// The character transposition with the table as PositionTable::positions
// gives it: exchanges the bytes at positions[i] and positions[i + 64].
void transposeBytes(std::uint8_t* block, const std::uint8_t* positions);

// Each byte in order: XOR with a counting chained draw of range 256 (a draw of
// 256 leaves it as it is), then the output count of its new value grows.
void byteSubstitution(Block& block, KeySet& keys, UseCounts& counts);

// The tables of both modes; only the chosen mode's table is used.
struct BlockCipher {
  Scrambling mode = Scrambling::Character;
  PositionTable positions;
  BitTable bits;

  void setStart();                     // the chosen mode's table to its starting state
  void rebuild(KeySet& keys);          // the chosen mode's table rebuild
  void transpose(Block& block) const;  // with the chosen mode's table
  void encipher(Block& block, KeySet& keys, UseCounts& counts) const {
    transform(Direction::Encode, block, keys, counts);
  }
  void decipher(Block& block, KeySet& keys, UseCounts& counts) const {
    transform(Direction::Decode, block, keys, counts);
  }
  // The block's draws one counting chained draw after another, then the
  // core with the chosen mode's table.
  void transform(Direction direction, Block& block, KeySet& keys, UseCounts& counts) const;
  void wipe();  // both tables to zero, whichever mode was used
};

// The scrambling modes, each in one place: its table, when the table is
// rebuilt over the records of a file, and its transposition. Every choice by
// mode goes through withScrambling, a switch without default: a new mode is
// described here, and the compiler names every spot that must learn it.

// The table rebuilds of a mode: one before record 1 (even when there is no
// record) or not, then one before each record whose number is a multiple of
// `interval`.
struct RebuildSchedule {
  bool beforeFirst;
  int interval;
  constexpr bool before(int record) const { return record % interval == 0; }
};

// Blocks that share one table are transposed together, at most
// kBitSliceBlocks at a time, with the table in the form of `Entry`s that pack
// gives and unpack takes back.
struct CharacterScrambling {
  using Table = PositionTable;
  using Entry = std::uint8_t;
  static constexpr PositionTable BlockCipher::*table = &BlockCipher::positions;
  static constexpr RebuildSchedule schedule{.beforeFirst = false, .interval = 1};
  static void pack(const PositionTable& t, Entry* out) { t.positions(out); }
  static void unpack(PositionTable& t, const Entry* in) { t.setPositions(in); }
  static void transpose(std::uint8_t* const* blocks, std::size_t count, const Entry* packed, const Kernels&) {
    for (std::size_t n = 0; n < count; ++n) transposeBytes(blocks[n], packed);
  }
};

struct BitScrambling {
  using Table = BitTable;
  using Entry = std::uint16_t;
  static constexpr BitTable BlockCipher::*table = &BlockCipher::bits;
  static constexpr RebuildSchedule schedule{.beforeFirst = true, .interval = 9};
  static void pack(const BitTable& t, Entry* out) { t.bits(out); }
  static void unpack(BitTable& t, const Entry* in) { t.setBits(in); }
  // On x86-64 all the blocks at once, bit-sliced.
  static void transpose(std::uint8_t* const* blocks, std::size_t count, const Entry* packed,
                        const Kernels& kernels) {
    kernels.transposeBits(blocks, count, packed);
  }
};

// action(CharacterScrambling{}) or action(BitScrambling{}), as `mode` says.
template <typename Action>
decltype(auto) withScrambling(Scrambling mode, Action&& action) {
  switch (mode) {
    case Scrambling::Character: return action(CharacterScrambling{});
    case Scrambling::Bit: return action(BitScrambling{});
  }
  throw std::invalid_argument("no such scrambling mode");
}

// The core: the rules of a table rebuild and of a block's two stages, from
// their draws, touching no key set.

// A table rebuild from its draws (draws[i] is r - 1 of entry i + 1): for i =
// 0 .. size - 1 in order, entries i and draws[i] exchanged; on a table's
// entries or on any form of them.
template <typename T>
void shuffleEntries(T* entries, const std::uint16_t* draws, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) std::swap(entries[i], entries[draws[i]]);
}

// The byte substitution of a block from its masks (each the low byte of
// its draw: a draw of 256 leaves the byte as it is): every byte XOR its
// mask, every new value counted in four histograms taken in turn, so that
// equal values in a row do not wait for one another.
inline void substituteBlock(std::uint8_t* block, const std::uint8_t* masks, std::uint32_t (*histograms)[256]) {
  for (std::size_t i = 0; i < kBlockSize; ++i) block[i] = static_cast<std::uint8_t>(block[i] ^ masks[i]);
  for (std::size_t i = 0; i < kBlockSize; i += 4) {
    ++histograms[0][block[i]];
    ++histograms[1][block[i + 1]];
    ++histograms[2][block[i + 2]];
    ++histograms[3][block[i + 3]];
  }
}

// `count` blocks (at most kBitSliceBlocks) that share one table, in the
// form Mode::pack gives, through the block cipher where they lie: encipher
// substitutes, then transposes; decipher transposes, then substitutes.
// Block n takes the 128 masks from masks + 128 n; the values the
// substitution gives are counted in `histograms`.
template <typename Mode>
void cipherBlocks(std::uint8_t* const* blocks, std::size_t count, const std::uint8_t* masks,
                  const typename Mode::Entry* table, Direction direction, const Kernels& kernels,
                  std::uint32_t (*histograms)[256]) {
  if (direction == Direction::Decode) Mode::transpose(blocks, count, table, kernels);
  for (std::size_t n = 0; n < count; ++n) substituteBlock(blocks[n], masks + n * kBlockSize, histograms);
  if (direction == Direction::Encode) Mode::transpose(blocks, count, table, kernels);
}

}  // namespace qz
