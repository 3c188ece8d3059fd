#include "bincipher/block_cipher.h"

#include <bit>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "keys/generator.h"
#include "platform/secure_zero.h"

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

void transposeBits(std::uint8_t* block, const std::uint16_t* bits) {
  constexpr std::size_t kHalf = BitTable::kSize / 2;
  for (std::size_t i = 0; i < kHalf; ++i) {
    const unsigned u = bits[i], v = bits[i + kHalf];
    // Both bits are read before either byte changes; a pair within one byte
    // then flips both of its bits exactly when they differ.
    const unsigned flip = ((block[u >> 3] >> (u & 7)) ^ (block[v >> 3] >> (v & 7))) & 1u;
    block[u >> 3] = static_cast<std::uint8_t>(block[u >> 3] ^ (flip << (u & 7)));
    block[v >> 3] = static_cast<std::uint8_t>(block[v >> 3] ^ (flip << (v & 7)));
  }
}

namespace {

#if defined(__SSE2__)
// Transposes the 8x8 bit matrix in each 64-bit half: bit b of byte n goes to
// bit n of byte b.
inline __m128i transposeBitMatrices(__m128i x) {
  const __m128i m1 = _mm_set1_epi64x(0x00AA00AA00AA00AALL);
  const __m128i m2 = _mm_set1_epi64x(0x0000CCCC0000CCCCLL);
  const __m128i m3 = _mm_set1_epi64x(0x00000000F0F0F0F0LL);
  __m128i t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi64(x, 7)), m1);
  x = _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, 7)));
  t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi64(x, 14)), m2);
  x = _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, 14)));
  t = _mm_and_si128(_mm_xor_si128(x, _mm_srli_epi64(x, 28)), m3);
  return _mm_xor_si128(x, _mm_xor_si128(t, _mm_slli_epi64(t, 28)));
}

// Bytes p..p+15 of eight blocks into sliced[8p .. 8p+127]: byte 8q + b holds
// bit b of byte q of every block, block n as bit n.
void sliceIn(const std::uint8_t* const* blocks, std::size_t p, std::uint8_t* sliced) {
  __m128i r[8];
  for (int n = 0; n < 8; ++n) r[n] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[n] + p));
  // Three rounds of interleaving make 16 words, one for each byte position,
  // byte n of a word from block n.
  const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpackhi_epi8(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi8(r[2], r[3]), a3 = _mm_unpackhi_epi8(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi8(r[4], r[5]), a5 = _mm_unpackhi_epi8(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi8(r[6], r[7]), a7 = _mm_unpackhi_epi8(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi16(a0, a2), b1 = _mm_unpackhi_epi16(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi16(a1, a3), b3 = _mm_unpackhi_epi16(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi16(a4, a6), b5 = _mm_unpackhi_epi16(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi16(a5, a7), b7 = _mm_unpackhi_epi16(a5, a7);
  const __m128i words[8] = {
      _mm_unpacklo_epi32(b0, b4), _mm_unpackhi_epi32(b0, b4), _mm_unpacklo_epi32(b1, b5),
      _mm_unpackhi_epi32(b1, b5), _mm_unpacklo_epi32(b2, b6), _mm_unpackhi_epi32(b2, b6),
      _mm_unpacklo_epi32(b3, b7), _mm_unpackhi_epi32(b3, b7)};
  for (int i = 0; i < 8; ++i) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sliced + 8 * p + 16 * i), transposeBitMatrices(words[i]));
  }
}

// The inverse of sliceIn.
void sliceOut(const std::uint8_t* sliced, std::size_t p, std::uint8_t* const* blocks) {
  __m128i w[8];
  for (int i = 0; i < 8; ++i) {
    w[i] = transposeBitMatrices(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sliced + 8 * p + 16 * i)));
  }
  // Each half of eight words is an 8x8 byte matrix, transposed by three
  // rounds of interleaving into rows for two blocks each.
  __m128i rows[2][4];
  for (int h = 0; h < 2; ++h) {
    const __m128i* x = w + 4 * h;
    const __m128i a = _mm_unpacklo_epi8(x[0], x[1]), b = _mm_unpackhi_epi8(x[0], x[1]);
    const __m128i c = _mm_unpacklo_epi8(x[2], x[3]), d = _mm_unpackhi_epi8(x[2], x[3]);
    const __m128i e = _mm_unpacklo_epi8(a, b), f = _mm_unpackhi_epi8(a, b);
    const __m128i g = _mm_unpacklo_epi8(c, d), h2 = _mm_unpackhi_epi8(c, d);
    rows[h][0] = _mm_unpacklo_epi32(e, g);   // blocks 0 and 1
    rows[h][1] = _mm_unpackhi_epi32(e, g);   // blocks 2 and 3
    rows[h][2] = _mm_unpacklo_epi32(f, h2);  // blocks 4 and 5
    rows[h][3] = _mm_unpackhi_epi32(f, h2);  // blocks 6 and 7
  }
  for (int i = 0; i < 4; ++i) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blocks[2 * i] + p), _mm_unpacklo_epi64(rows[0][i], rows[1][i]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(blocks[2 * i + 1] + p),
                     _mm_unpackhi_epi64(rows[0][i], rows[1][i]));
  }
}
#endif

}  // namespace

void transposeBitsOfBlocks(std::uint8_t* const* blocks, std::size_t count, const std::uint16_t* bits) {
#if defined(__SSE2__)
  // Blocks past `count` are scratch, transposed and thrown away.
  alignas(16) std::uint8_t scratch[kSliceBlocks][kBlockSize] = {};
  std::uint8_t* all[kSliceBlocks];
  for (std::size_t n = 0; n < kSliceBlocks; ++n) all[n] = n < count ? blocks[n] : scratch[n];
  alignas(16) std::uint8_t sliced[BitTable::kSize];
  for (std::size_t p = 0; p < kBlockSize; p += 16) sliceIn(all, p, sliced);
  constexpr std::size_t kHalf = BitTable::kSize / 2;
  for (std::size_t i = 0; i < kHalf; ++i) std::swap(sliced[bits[i]], sliced[bits[i + kHalf]]);
  for (std::size_t p = 0; p < kBlockSize; p += 16) sliceOut(sliced, p, all);
  secureZero(sliced, sizeof sliced);
  secureZero(scratch, sizeof scratch);
#else
  for (std::size_t n = 0; n < count; ++n) transposeBits(blocks[n], bits);
#endif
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
