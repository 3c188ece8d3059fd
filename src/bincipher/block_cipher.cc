#include "bincipher/block_cipher.h"

#include <utility>

#include "keys/generator.h"
#include "platform/secure_zero.h"

namespace qz {

void PositionTable::setStart() {
  for (int i = 1; i <= kSize; ++i)
    p_[static_cast<std::size_t>(i - 1)] = static_cast<std::int16_t>(kSize + 1 - i);
}

void PositionTable::rebuild(KeySet& keys) {
  for (std::size_t i = 0; i < p_.size(); ++i) {
    const int r = chainedDraw(keys, kSize).r;
    std::swap(p_[i], p_[static_cast<std::size_t>(r - 1)]);
  }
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

void BitTable::rebuild(KeySet& keys) {
  for (std::size_t i = 0; i < e_.size(); ++i) {
    const int r = chainedDraw(keys, kSize).r;
    std::swap(e_[i], e_[static_cast<std::size_t>(r - 1)]);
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

void byteSubstitution(Block& block, KeySet& keys, UseCounts& counts) {
  for (std::uint8_t& byte : block) {
    const int r = countingChainedDraw(keys, counts, 256).r;
    const auto value = static_cast<std::uint8_t>((byte ^ r) & 255);
    counts.countOutput(value);
    byte = value;
  }
}

void BlockCipher::setStart() {
  if (mode == Scrambling::Character) {
    positions.setStart();
  } else {
    bits.setStart();
  }
}

void BlockCipher::rebuild(KeySet& keys) {
  if (mode == Scrambling::Character) {
    positions.rebuild(keys);
  } else {
    bits.rebuild(keys);
  }
}

void BlockCipher::transpose(Block& block) const {
  if (mode == Scrambling::Character) {
    positions.transpose(block);
  } else {
    bits.transpose(block);
  }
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
