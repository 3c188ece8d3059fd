#pragma once
// The scan that text lines are cut by: the run of ordinary characters before
// the next CR, LF or NUL, sixteen bytes at a time where the processor has
// SSE2 (byte by byte everywhere in a build with QZ_KERNELS=plain).

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__) && !defined(QZ_KERNELS_PLAIN)
#define QZ_SSE2_LINE_SCAN 1
#include <emmintrin.h>
#endif

namespace qz {

// Bytes a scan may read past the last byte it looks at: a buffer keeps them
// spare, so that a vector load never reaches beyond it.
inline constexpr std::size_t kScanSlack = 16;

// How many of the n bytes at p come before the first CR, LF or NUL (n when
// there is none); p[0, n + kScanSlack) may be read.
inline std::size_t ordinaryRun(const char* p, std::size_t n) {
#if defined(QZ_SSE2_LINE_SCAN)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  for (std::size_t i = 0; i < n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, nul));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return std::min(n, i + static_cast<std::size_t>(__builtin_ctz(mask)));
  }
  return n;
#else
  std::size_t i = 0;
  while (i < n && p[i] != '\r' && p[i] != '\n' && p[i] != '\0') ++i;
  return i;
#endif
}

}  // namespace qz
