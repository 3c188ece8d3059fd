// The SSE2 kernels, the x86-64 baseline: the bit transposition of eight
// blocks at once, bit-sliced, and the line scan sixteen bytes at a time.

#if defined(__x86_64__)

#include <emmintrin.h>

#include <algorithm>
#include <utility>

#include "kernels/kernel_sets.h"
#include "run/secure_zero.h"

namespace qz {

namespace {

constexpr std::size_t kBlockBytes = 128;
constexpr std::size_t kBits = 8 * kBlockBytes;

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

// The blocks turned into 1024 bytes, byte x holding bit x of every block,
// so that exchanging two bits of all blocks is exchanging two bytes; then
// turned back. Blocks past `count` are scratch, transposed and thrown away.
void transposeBits(std::uint8_t* const* blocks, std::size_t count, const std::uint16_t* bits) {
  alignas(16) std::uint8_t scratch[kBitSliceBlocks][kBlockBytes] = {};
  std::uint8_t* all[kBitSliceBlocks];
  for (std::size_t n = 0; n < kBitSliceBlocks; ++n) all[n] = n < count ? blocks[n] : scratch[n];
  alignas(16) std::uint8_t sliced[kBits];
  for (std::size_t p = 0; p < kBlockBytes; p += 16) sliceIn(all, p, sliced);
  constexpr std::size_t kHalf = kBits / 2;
  for (std::size_t i = 0; i < kHalf; ++i) std::swap(sliced[bits[i]], sliced[bits[i + kHalf]]);
  for (std::size_t p = 0; p < kBlockBytes; p += 16) sliceOut(sliced, p, all);
  secureZero(sliced, sizeof sliced);
  secureZero(scratch, sizeof scratch);
}

// Sixteen bytes compared with CR, LF and NUL at once; the first hit in the
// mask is the run's end. The last load may reach up to 15 bytes past n,
// which the caller keeps spare.
std::size_t ordinaryRun(const char* p, std::size_t n) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  for (std::size_t i = 0; i < n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, nul));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return std::min(n, i + static_cast<std::size_t>(__builtin_ctz(mask)));
  }
  return n;
}

}  // namespace

void addSse2(Kernels& set) {
  set.name = "sse2";
  set.transposeBits = transposeBits;
  set.ordinaryRun = ordinaryRun;
}

}  // namespace qz

#endif  // __x86_64__
