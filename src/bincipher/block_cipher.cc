/*
 * Turns draws from the key set into tables and masks, and runs one block at a time through the
 * header's core with the plain kernels. Rebuilds and masks draw from the same key set, so the
 * order of calls decides which draw goes where: deciphering has to make the same calls in the same
 * order as enciphering did. A table needs setStart before its first rebuild or transposition,
 * since its entries begin as zeros, which name no byte.
 */
#include "bincipher/block_cipher.h"

#include <bit>
#include <utility>

#include "keys/generator.h"
#include "run/secure_zero.h"

namespace qz {

namespace {

// The draws of a rebuild of `size` entries, one chained draw of range size
// after another, as shuffleEntries takes them.
template <std::size_t size>
std::array<std::uint16_t, size> rebuildDraws(KeySet& keys) {
  std::array<std::uint16_t, size> draws;
  // Draws run from 1 to size, so less 1 they are array indexes: for 1024 entries, 0 to 1023.
  for (auto& d : draws) d = static_cast<std::uint16_t>(chainedDraw(keys, size).r - 1);
  return draws;
}

// The masks of a block's substitution, one counting chained draw of range
// 256 after another.
void drawMasks(std::uint8_t* masks, KeySet& keys, UseCounts& counts) {
  for (std::size_t i = 0; i < kBlockSize; ++i) {
    masks[i] = static_cast<std::uint8_t>(countingChainedDraw(keys, counts, 256).r & 255);
  }
}

// Adds to the running totals, so the histograms must start at zero for each block; one block adds
// 128 in all.
void countOutput(const std::uint32_t (*histograms)[256], UseCounts& counts) {
  for (std::size_t v = 0; v < 256; ++v) {
    counts.output[v] += histograms[0][v] + histograms[1][v] + histograms[2][v] + histograms[3][v];
  }
}

// The transposition of one block with the mode's table, in the form the
// core takes.
template <typename Mode>
void transposeOne(const typename Mode::Table& table, Block& block) {
  typename Mode::Entry packed[Mode::Table::kSize];
  Mode::pack(table, packed);
  std::uint8_t* const blocks[] = {block.data()};
  Mode::transpose(blocks, 1, packed, plainKernels());
  // The packed form gives away the whole table, so this copy is wiped as well.
  secureZero(packed, sizeof packed);
}

}  // namespace

void PositionTable::setStart() {
  // P(1) = 128 and P(65) = 64, so an unshuffled table first exchanges bytes 128 and 64 of the
  // block.
  for (int i = 1; i <= kSize; ++i)
    p_[static_cast<std::size_t>(i - 1)] = static_cast<std::int16_t>(kSize + 1 - i);
}

void PositionTable::rebuild(KeySet& keys) {
  auto draws = rebuildDraws<kSize>(keys);
  // Shuffles the table as the last rebuild left it, not from the starting order, so a skipped or
  // extra rebuild changes every later one.
  shuffle(draws.data());
  secureZero(draws);
}

void PositionTable::shuffle(const std::uint16_t* draws) { shuffleEntries(p_.data(), draws, p_.size()); }

void PositionTable::positions(std::uint8_t* out) const {
  for (std::size_t i = 0; i < p_.size(); ++i) out[i] = static_cast<std::uint8_t>(p_[i] - 1);
}

void PositionTable::setPositions(const std::uint8_t* in) {
  for (std::size_t i = 0; i < p_.size(); ++i) p_[i] = static_cast<std::int16_t>(in[i] + 1);
}

void PositionTable::transpose(Block& block) const { transposeOne<CharacterScrambling>(*this, block); }

void PositionTable::wipe() { secureZero(p_); }

void BitTable::setStart() {
  for (int p = 1; p <= kBlockSize; ++p) {
    for (int b = 1; b <= 8; ++b) {
      e_[static_cast<std::size_t>(8 * (p - 1) + b - 1)] = {static_cast<std::int16_t>(p),
                                                           static_cast<std::int16_t>(1 << (b - 1))};
    }
  }
}

void BitTable::rebuild(KeySet& keys) {
  auto draws = rebuildDraws<kSize>(keys);
  shuffle(draws.data());
  secureZero(draws);
}

void BitTable::shuffle(const std::uint16_t* draws) { shuffleEntries(e_.data(), draws, e_.size()); }

void BitTable::bits(std::uint16_t* out) const {
  for (std::size_t i = 0; i < e_.size(); ++i) {
    const auto mask = static_cast<unsigned>(e_[i].mask);
    // Byte 2 with mask 4 gives 8 * 1 + 2 = 10, and setBits turns 10 back into byte 2, mask 4. The
    // mask must have its one bit set.
    out[i] = static_cast<std::uint16_t>(8 * (e_[i].position - 1) + std::countr_zero(mask));
  }
}

void BitTable::setBits(const std::uint16_t* in) {
  for (std::size_t i = 0; i < e_.size(); ++i) {
    e_[i] = {static_cast<std::int16_t>(in[i] / 8 + 1), static_cast<std::int16_t>(1 << (in[i] % 8))};
  }
}

void BitTable::transpose(Block& block) const { transposeOne<BitScrambling>(*this, block); }

void BitTable::wipe() { secureZero(e_); }

void transposeBytes(std::uint8_t* block, const std::uint8_t* positions) {
  constexpr std::size_t kHalf = PositionTable::kSize / 2;
  // No position occurs twice, so the exchanges don't affect one another, and a second pass with
  // the same table restores the block. Both directions can therefore share this code.
  for (std::size_t i = 0; i < kHalf; ++i) std::swap(block[positions[i]], block[positions[i + kHalf]]);
}

void byteSubstitution(Block& block, KeySet& keys, UseCounts& counts) {
  std::uint8_t masks[kBlockSize];
  drawMasks(masks, keys, counts);
  std::uint32_t histograms[4][256] = {};
  substituteBlock(block.data(), masks, histograms);
  countOutput(histograms, counts);
  secureZero(masks, sizeof masks);
}

void BlockCipher::setStart() {
  // The mode has to be chosen before this call: the other mode's table is left untouched.
  withScrambling(mode, [&](auto m) { (this->*m.table).setStart(); });
}

void BlockCipher::rebuild(KeySet& keys) {
  withScrambling(mode, [&](auto m) { (this->*m.table).rebuild(keys); });
}

void BlockCipher::transpose(Block& block) const {
  withScrambling(mode, [&](auto m) { (this->*m.table).transpose(block); });
}

void BlockCipher::transform(Direction direction, Block& block, KeySet& keys, UseCounts& counts) const {
  std::uint8_t masks[kBlockSize];
  // Drawn before the direction matters, so both directions use up the same 128 draws.
  drawMasks(masks, keys, counts);
  std::uint32_t histograms[4][256] = {};
  withScrambling(mode, [&](auto m) {
    using Mode = decltype(m);
    typename Mode::Entry packed[Mode::Table::kSize];
    Mode::pack(this->*Mode::table, packed);
    std::uint8_t* const blocks[] = {block.data()};
    // The counts are of the bytes as the substitution leaves them: before the transposition when
    // enciphering, the recovered bytes when deciphering.
    cipherBlocks<Mode>(blocks, 1, masks, packed, direction, plainKernels(), histograms);
    secureZero(packed, sizeof packed);
  });
  countOutput(histograms, counts);
  secureZero(masks, sizeof masks);
}

void BlockCipher::wipe() {
  positions.wipe();
  bits.wipe();
}

}  // namespace qz
