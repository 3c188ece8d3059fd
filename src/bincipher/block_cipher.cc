#include "bincipher/block_cipher.h"

#include <bit>
#include <utility>

#include "kernels/kernels.h"
#include "keys/generator.h"
#include "run/secure_zero.h"

namespace qz {

namespace {

// The rebuild of either table: for i = 1..size, exchange entries i and r, r a
// chained draw of range size.
template <typename Entry, std::size_t size>
void rebuildTable(std::array<Entry, size>& table, KeySet& keys) {
  for (std::size_t i = 0; i < size; ++i) {
    const int r = chainedDraw(keys, size).r;
    std::swap(table[i], table[static_cast<std::size_t>(r - 1)]);
  }
}

// The same rebuild from its draws made ahead (r - 1 of each entry).
template <typename Entry, std::size_t size>
void shuffleTable(std::array<Entry, size>& table, const std::uint16_t* draws) {
  for (std::size_t i = 0; i < size; ++i) std::swap(table[i], table[draws[i]]);
}

}  // namespace

void PositionTable::setStart() {
  for (int i = 1; i <= kSize; ++i)
    p_[static_cast<std::size_t>(i - 1)] = static_cast<std::int16_t>(kSize + 1 - i);
}

void PositionTable::rebuild(KeySet& keys) { rebuildTable(p_, keys); }

void PositionTable::shuffle(const std::uint16_t* draws) { shuffleTable(p_, draws); }

void PositionTable::positions(std::uint8_t* out) const {
  for (std::size_t i = 0; i < p_.size(); ++i) out[i] = static_cast<std::uint8_t>(p_[i] - 1);
}

void PositionTable::setPositions(const std::uint8_t* in) {
  for (std::size_t i = 0; i < p_.size(); ++i) p_[i] = static_cast<std::int16_t>(in[i] + 1);
}

void PositionTable::transpose(Block& block) const {
  constexpr std::size_t kHalf = kSize / 2;
  for (std::size_t i = 0; i < kHalf; ++i) {
    std::swap(block[static_cast<std::size_t>(p_[i] - 1)],
              block[static_cast<std::size_t>(p_[i + kHalf] - 1)]);
  }
}

void PositionTable::wipe() { secureZero(p_); }

void BitTable::setStart() {
  for (int p = 1; p <= kBlockSize; ++p) {
    for (int b = 1; b <= 8; ++b) {
      e_[static_cast<std::size_t>(8 * (p - 1) + b - 1)] = {static_cast<std::int16_t>(p),
                                                           static_cast<std::int16_t>(1 << (b - 1))};
    }
  }
}

void BitTable::rebuild(KeySet& keys) { rebuildTable(e_, keys); }

void BitTable::shuffle(const std::uint16_t* draws) { shuffleTable(e_, draws); }

void BitTable::bits(std::uint16_t* out) const {
  for (std::size_t i = 0; i < e_.size(); ++i) {
    const auto mask = static_cast<unsigned>(e_[i].mask);
    out[i] = static_cast<std::uint16_t>(8 * (e_[i].position - 1) + std::countr_zero(mask));
  }
}

void BitTable::setBits(const std::uint16_t* in) {
  for (std::size_t i = 0; i < e_.size(); ++i) {
    e_[i] = {static_cast<std::int16_t>(in[i] / 8 + 1), static_cast<std::int16_t>(1 << (in[i] % 8))};
  }
}

void BitTable::transpose(Block& block) const {
  constexpr std::size_t kHalf = kSize / 2;
  for (std::size_t i = 0; i < kHalf; ++i) {
    const BitEntry first = e_[i];
    const BitEntry second = e_[i + kHalf];
    std::uint8_t& c1 = block[static_cast<std::size_t>(first.position - 1)];
    std::uint8_t& c2 = block[static_cast<std::size_t>(second.position - 1)];
    const auto m1 = static_cast<std::uint8_t>(first.mask);
    const auto m2 = static_cast<std::uint8_t>(second.mask);
    // Both bits are read before either byte changes, so a pair within one
    // byte flips both of its bits exactly when they differ.
    const bool b1 = (c1 & m1) != 0;
    const bool b2 = (c2 & m2) != 0;
    const auto flip = static_cast<std::uint8_t>(-static_cast<int>(b1 != b2));
    c2 = static_cast<std::uint8_t>(c2 ^ (m2 & flip));
    c1 = static_cast<std::uint8_t>(c1 ^ (m1 & flip));
  }
}

void BitTable::wipe() { secureZero(e_); }

void transposeBytes(std::uint8_t* block, const std::uint8_t* positions) {
  constexpr std::size_t kHalf = PositionTable::kSize / 2;
  for (std::size_t i = 0; i < kHalf; ++i) std::swap(block[positions[i]], block[positions[i + kHalf]]);
}

void transposeBitsOfBlocks(std::uint8_t* const* blocks, std::size_t count, const std::uint16_t* bits) {
  kernels().transposeBits(blocks, count, bits);
}

void byteSubstitution(Block& block, KeySet& keys, UseCounts& counts) {
  for (std::uint8_t& byte : block) {
    const int r = countingChainedDraw(keys, counts, 256).r;
    const auto value = static_cast<std::uint8_t>((byte ^ r) & 255);
    counts.countOutput(value);
    byte = value;
  }
}

void BlockCipher::setStart() {
  withScrambling(mode, [&](auto m) { (this->*m.table).setStart(); });
}

void BlockCipher::rebuild(KeySet& keys) {
  withScrambling(mode, [&](auto m) { (this->*m.table).rebuild(keys); });
}

void BlockCipher::transpose(Block& block) const {
  withScrambling(mode, [&](auto m) { (this->*m.table).transpose(block); });
}

void BlockCipher::encipher(Block& block, KeySet& keys, UseCounts& counts) const {
  byteSubstitution(block, keys, counts);
  transpose(block);
}

void BlockCipher::decipher(Block& block, KeySet& keys, UseCounts& counts) const {
  transpose(block);
  byteSubstitution(block, keys, counts);
}

void BlockCipher::wipe() {
  positions.wipe();
  bits.wipe();
}

}  // namespace qz
