// The AVX2 kernels. Each function carries the target itself (not the whole
// file built with -mavx2), so that no inline function of a header is built
// for AVX2 here and then chosen by the linker for a processor without it.
// The scalar meaning of each vector step is written beside it.

#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>

#include "kernels/kernel_sets.h"
#include "keys/seed_arithmetic.h"
#include "run/secure_zero.h"

#define QZ_AVX2 __attribute__((target("avx2")))
#define QZ_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace qz {

namespace {

// The draw from a state, drawOf(x, range), in each 64-bit lane whose low
// dword holds x (below M) and range (below 2^16); the high dwords are
// ignored.
QZ_AVX2_INLINE __m256i drawsInLanes(__m256i x, __m256i range) {
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i y = _mm256_mul_epu32(x, range);                                       // y = x * range
  const __m256i q = _mm256_add_epi64(_mm256_add_epi64(y, one), _mm256_srli_epi64(y, 31));  // y + 1 + (y >> 31)
  return _mm256_add_epi64(_mm256_srli_epi64(q, 31), one);                             // (...) >> 31, + 1
}

// reduceLazy(s) in each dword, with M in the dwords of `modulus` (0 in
// those to be left as they are): in 32 bits, s - M wraps above s unless s is
// M or more.
QZ_AVX2_INLINE __m256i reduceInLanes(__m256i s, __m256i modulus) {
  return _mm256_min_epu32(s, _mm256_sub_epi32(s, modulus));
}

// mulMod(x, leap) in each 64-bit lane, x and leap below M in the low dwords.
QZ_AVX2_INLINE __m256i mulModInLanes(__m256i x, __m256i leap, __m256i modulus) {
  const __m256i p = _mm256_mul_epu32(x, leap);                                              // p = x * leap
  __m256i r = _mm256_add_epi64(_mm256_and_si256(p, modulus), _mm256_srli_epi64(p, 31));     // r = (p & M) + (p >> 31)
  r = _mm256_add_epi64(_mm256_and_si256(r, modulus), _mm256_srli_epi64(r, 31));             // again: r <= M
  return reduceInLanes(r, modulus);                                                         // r >= M ? r - M : r
}

// Lanes of A, 4 * kVectors of them in kVectors vectors of four 64-bit
// elements: lane (v, e) takes the draws kVectors * e + v of every group of
// 4 * kVectors, and every lane leaps a group at a time, so that no draw waits
// for the one before it. Here: the states of the first group's draws (draw
// i, 1 + i steps after a, at vector i % kVectors, element i / kVectors).
template <int kVectors>
void firstLanes(std::uint64_t a, std::uint64_t* start) {
  for (int i = 0; i < 4 * kVectors; ++i) {
    a = stepReduced(a);
    start[(i % kVectors) * 4 + i / kVectors] = a;
  }
}

// Vector V of the lanes: the j of its four draws into byte V of each
// element of `bytes`, and its lanes a group on.
template <int V>
QZ_AVX2_INLINE void stepLanes(__m256i& lane, __m256i& bytes, __m256i leap, __m256i range, __m256i modulus) {
  bytes = _mm256_or_si256(bytes, _mm256_slli_epi64(drawsInLanes(lane, range), 8 * V));  // byte V = drawOf(a, nB)
  lane = mulModInLanes(lane, leap, modulus);                                           // a = a * 16807^group
}

// drawJ in 32 lanes: each element of a group's bytes holds the j of eight
// draws in a row, the 32 bytes in draw order.
QZ_AVX2 void drawJ(std::uint64_t a, std::size_t n, std::uint64_t nB, std::uint8_t* out) {
  constexpr int kVectors = 8;
  constexpr std::size_t kGroup = 4 * kVectors;
  const std::size_t groups = n / kGroup;
  if (groups > 0) {
    alignas(32) std::uint64_t start[kGroup];
    firstLanes<kVectors>(a, start);
    __m256i lane[kVectors];
    for (int v = 0; v < kVectors; ++v) lane[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(start + 4 * v));
    const __m256i leap = _mm256_set1_epi64x(static_cast<long long>(multiplierPower(kGroup)));
    const __m256i range = _mm256_set1_epi64x(static_cast<long long>(nB));
    const __m256i modulus = _mm256_set1_epi64x(static_cast<long long>(kModulus));
    for (std::size_t g = 0; g < groups; ++g) {
      __m256i bytes = _mm256_setzero_si256();
      stepLanes<0>(lane[0], bytes, leap, range, modulus);
      stepLanes<1>(lane[1], bytes, leap, range, modulus);
      stepLanes<2>(lane[2], bytes, leap, range, modulus);
      stepLanes<3>(lane[3], bytes, leap, range, modulus);
      stepLanes<4>(lane[4], bytes, leap, range, modulus);
      stepLanes<5>(lane[5], bytes, leap, range, modulus);
      stepLanes<6>(lane[6], bytes, leap, range, modulus);
      stepLanes<7>(lane[7], bytes, leap, range, modulus);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + g * kGroup), bytes);
    }
    a = mulMod(a, multiplierPower(groups * kGroup));
    secureZero(start);  // states of A
  }
  plain::drawJ(a, n - groups * kGroup, nB, out + groups * kGroup);
}

QZ_AVX2 void reduceStates(std::uint32_t* states, std::size_t n) {
  const __m256i modulus = _mm256_set1_epi32(static_cast<int>(kModulus));
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(states + i), reduceInLanes(s, modulus));
  }
  plain::reduceStates(states + i, n - i);
}

// Element e of a group of 16 holds the j of draws 4e..4e+3 in its low
// dword: those dwords are the group's 16 bytes in draw order.
QZ_AVX2_INLINE void storeGroupOf16(__m256i bytes, std::uint8_t* out) {
  const __m256i packed = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
}

// The steps of the seeds with 16 lanes of A beside them, in four vectors:
// for each group of 16 j of the block after, 16 steps of each seed side,
// whose scalar work leaves room for the vector work; then the steps left,
// and drawJ for the draws left. One function of about a screen: the lanes
// are its locals so that they stay in registers (in memory they would be
// reloaded after every store of a seed, which the compiler must assume may
// change them).
QZ_AVX2 void stepBlocks(const SeedSteps& steps, std::uint64_t a, std::size_t n, std::uint64_t nB, std::uint8_t* js) {
  constexpr std::size_t kGroup = 16;
  if (n < kGroup) return plain::stepBlocks(steps, a, n, nB, js);
  const SeedSteps w = steps;
  alignas(32) std::uint64_t start[kGroup];
  firstLanes<4>(a, start);
  __m256i lane0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(start));
  __m256i lane1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(start + 4));
  __m256i lane2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(start + 8));
  __m256i lane3 = _mm256_load_si256(reinterpret_cast<const __m256i*>(start + 12));
  const __m256i leap = _mm256_set1_epi64x(static_cast<long long>(multiplierPower(kGroup)));
  const __m256i range = _mm256_set1_epi64x(static_cast<long long>(nB));
  const __m256i modulus = _mm256_set1_epi64x(static_cast<long long>(kModulus));
  std::uint8_t* out = js;
  std::size_t groups = n / kGroup;
  const std::size_t both = std::min(w.nBside, w.nCside);
  std::size_t i = 0;
  auto four = [&] {
    stepB(w, i);
    stepC(w, i);
    stepB(w, i + 1);
    stepC(w, i + 1);
    stepB(w, i + 2);
    stepC(w, i + 2);
    stepB(w, i + 3);
    stepC(w, i + 3);
    i += 4;
  };
  for (; groups > 0 && i + kGroup <= both; --groups, out += kGroup) {
    __m256i bytes = _mm256_setzero_si256();
    four();
    stepLanes<0>(lane0, bytes, leap, range, modulus);
    four();
    stepLanes<1>(lane1, bytes, leap, range, modulus);
    four();
    stepLanes<2>(lane2, bytes, leap, range, modulus);
    four();
    stepLanes<3>(lane3, bytes, leap, range, modulus);
    storeGroupOf16(bytes, out);
  }
  stepSeeds(w, i);
  // The lanes have made the first `done` draws; the rest are drawJ's from
  // A that many steps on.
  const auto done = static_cast<std::size_t>(out - js);
  drawJ(mulMod(a, multiplierPower(done)), n - done, nB, out);
  secureZero(start);  // states of A
}

// Eight draws from eight states: the even states' draws, then the odd
// ones' shifted up, each in its dword; then the dwords (below 256) to bytes.
QZ_AVX2_INLINE void eightDraws(const std::uint32_t* states, __m256i range, std::uint8_t* out) {
  const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states));
  const __m256i q =
      _mm256_or_si256(drawsInLanes(s, range), _mm256_slli_epi64(drawsInLanes(_mm256_srli_epi64(s, 32), range), 32));
  // Each half's four bytes, then both halves.
  const __m256i words = _mm256_packus_epi32(q, q);
  const __m256i bytes = _mm256_packus_epi16(words, words);
  const __m256i both = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(both));
}

// Eight at a time; the last eight overlap the ones before and write the
// same, so that nothing is written outside out[0..n).
QZ_AVX2 void drawsOf(const std::uint32_t* states, std::size_t n, std::uint64_t range, std::uint8_t* out) {
  if (n < 8) return plain::drawsOf(states, n, range, out);
  const __m256i r = _mm256_set1_epi64x(static_cast<long long>(range));
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) eightDraws(states + i, r, out + i);
  if (i < n) eightDraws(states + n - 8, r, out + n - 8);
}

// Sixteen characters in 16-bit lanes.
QZ_AVX2_INLINE __m256i substituteLanes(__m256i c, __m256i r, bool encode) {
  // x = (c - 32) + r, or (c - 32) + 190 - r
  const __m256i x = encode ? _mm256_add_epi16(_mm256_sub_epi16(c, _mm256_set1_epi16(32)), r)
                           : _mm256_sub_epi16(_mm256_add_epi16(c, _mm256_set1_epi16(190 - 32)), r);
  // -(the number of 95, 190, 285 and 380 that x reaches): each comparison a mask of -1.
  __m256i steps = _mm256_cmpgt_epi16(x, _mm256_set1_epi16(94));
  steps = _mm256_add_epi16(steps, _mm256_cmpgt_epi16(x, _mm256_set1_epi16(189)));
  steps = _mm256_add_epi16(steps, _mm256_cmpgt_epi16(x, _mm256_set1_epi16(284)));
  steps = _mm256_add_epi16(steps, _mm256_cmpgt_epi16(x, _mm256_set1_epi16(379)));
  // 32 + x - 95 * that number
  return _mm256_add_epi16(_mm256_add_epi16(x, _mm256_mullo_epi16(steps, _mm256_set1_epi16(95))),
                          _mm256_set1_epi16(32));
}

// 32 characters at a time; the results, 1 to 126, pack back into bytes.
QZ_AVX2 void substitute(char* text, const std::uint8_t* draws, std::size_t n, bool encode) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(draws + i));
    const __m256i low = substituteLanes(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(c)),
                                        _mm256_cvtepu8_epi16(_mm256_castsi256_si128(r)), encode);
    const __m256i high = substituteLanes(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(c, 1)),
                                         _mm256_cvtepu8_epi16(_mm256_extracti128_si256(r, 1)), encode);
    // packus works within each half: the quarters come out as 0, 2, 1, 3.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xd8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(text + i), packed);
  }
  plain::substitute(text + i, draws + i, n - i, encode);
}

}  // namespace

void addAvx2(Kernels& set) {
  set.name = "avx2";
  set.drawJ = drawJ;
  set.reduceStates = reduceStates;
  set.stepBlocks = stepBlocks;
  set.drawsOf = drawsOf;
  set.substitute = substitute;
}

}  // namespace qz

#endif  // __x86_64__
