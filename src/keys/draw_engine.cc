#include "keys/draw_engine.h"

#include <algorithm>
#include <atomic>
#include <thread>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/secure_zero.h"

namespace qz {

namespace {

constexpr std::uint64_t kTableDigits = 4;

// 16807^(d * 256^i) mod M for every byte d of an exponent below 2^32.
struct PowerTable {
  std::array<std::array<std::uint32_t, 256>, kTableDigits> t{};
  PowerTable() {
    std::uint64_t base = kMultiplier;  // 16807^(256^i)
    for (std::size_t i = 0; i < kTableDigits; ++i) {
      std::uint64_t p = 1;
      for (std::size_t d = 0; d < 256; ++d) {
        t[i][d] = static_cast<std::uint32_t>(p);
        p = mulMod(p, base);
      }
      base = p;
    }
  }
};

const PowerTable& powerTable() {
  static const PowerTable table;
  return table;
}

// 16807^n for a small constant n.
constexpr std::uint64_t smallPower(int n) {
  std::uint64_t p = 1;
  for (int i = 0; i < n; ++i) p = stepReduced(p);
  return p;
}

// j of one draw from the state A reaches at that draw.
inline std::uint8_t jOf(std::uint64_t state, std::uint64_t nB) {
  return static_cast<std::uint8_t>(drawOf(state, nB));
}

// out[i] = j of the draw i + 1 steps after state a, for i = 0..n-1.
void fillJPlain(std::uint64_t a, std::size_t n, std::uint64_t nB, std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i) {
    a = stepReduced(a);
    out[i] = jOf(a, nB);
  }
}

#if defined(__x86_64__)
// The same in 32 lanes, eight vectors of four 64-bit elements: lane (v, e)
// takes the draws 8e + v of every group of 32, and every lane advances by
// 16807^32 at a time, so no draw waits for the one before it.
__attribute__((target("avx2"))) void fillJAvx2(std::uint64_t a, std::size_t n, std::uint64_t nB,
                                               std::uint8_t* out) {
  constexpr int kVectors = 8;
  constexpr int kGroup = 4 * kVectors;
  const std::size_t groups = n / kGroup;
  if (groups > 0) {
    alignas(32) std::uint64_t start[kGroup];
    std::uint64_t x = a;
    for (int i = 0; i < kGroup; ++i) {
      x = stepReduced(x);
      start[(i % kVectors) * 4 + i / kVectors] = x;  // draw i of the group in vector i % 8, element i / 8
    }
    __m256i lane[kVectors];
    for (int v = 0; v < kVectors; ++v) lane[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(start + 4 * v));
    const __m256i leap = _mm256_set1_epi64x(static_cast<long long>(smallPower(kGroup)));
    const __m256i range = _mm256_set1_epi64x(static_cast<long long>(nB));
    const __m256i modulus = _mm256_set1_epi64x(static_cast<long long>(kModulus));
    const __m256i one = _mm256_set1_epi64x(1);
    for (std::size_t g = 0; g < groups; ++g) {
      __m256i bytes = _mm256_setzero_si256();
      for (int v = 0; v < kVectors; ++v) {
        // j = floor(x * nB / M) + 1 without a division.
        const __m256i y = _mm256_mul_epu32(lane[v], range);
        __m256i q = _mm256_add_epi64(_mm256_add_epi64(y, one), _mm256_srli_epi64(y, 31));
        q = _mm256_add_epi64(_mm256_srli_epi64(q, 31), one);
        bytes = _mm256_or_si256(bytes, _mm256_slli_epi64(q, 8 * v));
        // x * 16807^32 mod M, both below 2^31.
        const __m256i p = _mm256_mul_epu32(lane[v], leap);
        __m256i r = _mm256_add_epi64(_mm256_and_si256(p, modulus), _mm256_srli_epi64(p, 31));
        r = _mm256_add_epi64(_mm256_and_si256(r, modulus), _mm256_srli_epi64(r, 31));
        lane[v] = _mm256_min_epu32(r, _mm256_sub_epi32(r, modulus));
      }
      // Element e holds the bytes of draws 8e..8e+7: the group's 32 bytes in order.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + g * kGroup), bytes);
    }
    a = mulMod(a, multiplierPower(groups * kGroup));
  }
  fillJPlain(a, n - groups * kGroup, nB, out + groups * kGroup);
}

#endif

void fillJ(std::uint64_t a, std::size_t n, std::uint64_t nB, std::uint8_t* out) {
#if defined(__x86_64__)
  if (hasAvx2()) return fillJAvx2(a, n, nB, out);
#endif
  fillJPlain(a, n, nB, out);
}

}  // namespace

bool hasAvx2() {
#if defined(__x86_64__)
  static const bool have = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return have;
#else
  return false;
#endif
}

std::uint64_t multiplierPower(std::uint64_t m) {
  const PowerTable& table = powerTable();
  std::uint64_t r = 1;
  if (m >> 32) {
    // Beyond the table: square and multiply.
    std::uint64_t base = kMultiplier, e = m;
    while (e) {
      if (e & 1) r = mulMod(r, base);
      base = mulMod(base, base);
      e >>= 1;
    }
    return r;
  }
  for (std::size_t i = 0; i < kTableDigits; ++i) {
    const std::size_t digit = (m >> (8 * i)) & 255;
    if (digit != 0) r = mulMod(r, table.t[i][digit]);
  }
  return r;
}

// The k of a lazy state x of B: floor(x * nC / M) + 1 with one multiply in
// double precision. For 0 < x < M the quotient is never whole (M is prime)
// and lies at least 1/M from the next whole number, far beyond the rounding
// error (below nC * 2^-52), so its floor is exact. A lazy state above M (the
// state x - M is below 2^16) gives a quotient just above nC, whose draw is 1:
// the table maps q = nC there. A state of 0 gives 0 and the draw 1.
struct KOfState {
  double scale = 0;
  std::array<std::uint8_t, kCapacityC + 1> k{};
  void set(std::uint64_t nC) {
    scale = static_cast<double>(nC) / static_cast<double>(kModulus);
    for (std::uint64_t q = 0; q < nC; ++q) k[q] = static_cast<std::uint8_t>(q + 1);
    k[nC] = 1;
  }
};

void ByteExchanges::grow(std::size_t least) {
  const std::size_t capacity = std::max(least, 2 * capacity_);
  auto pairs = std::make_unique_for_overwrite<Pair[]>(capacity);
  std::copy_n(pairs_.get(), size_, pairs.get());
  pairs_ = std::move(pairs);
  capacity_ = capacity;
}

// The key set reduced below M, and which seeds have been used.
struct DrawEngine::Seeds {
  std::uint64_t a = 0;
  std::array<std::uint64_t, kCapacityB + 1> b{};
  std::array<std::uint64_t, kCapacityC + 1> c{};
  std::array<std::uint8_t, kCapacityB + 1> usedB{};
  std::array<std::uint8_t, kCapacityC + 1> usedC{};
  std::uint64_t nB = 0, nC = 0;
  // Some seed of B or C is M or more, so an unused one must keep its value.
  bool track = false;
  KOfState kOf;
};

void DrawPlan::clear() {
  start_.assign(1, 0);
  counting_.clear();
  index_.clear();
  added_ = 0;
  skipped_ = false;
  anyCounting_ = false;
}

void DrawPlan::numberRuns() {
  index_.resize(counting_.size());
  for (std::size_t i = 0; i < index_.size(); ++i) index_[i] = i;
  skipped_ = true;
}

void DrawPlan::set(std::span<const DrawRun> runs) {
  clear();
  for (const DrawRun& run : runs) add(run.count, run.counting);
}

template <typename F>
void DrawPlan::pieces(std::uint64_t begin, std::uint64_t end, std::uint64_t most, F&& f) const {
  if (begin >= end) return;
  std::size_t run =
      static_cast<std::size_t>(std::upper_bound(start_.begin(), start_.end() - 1, begin) - start_.begin() - 1);
  for (std::uint64_t u = begin; u < end;) {
    while (start_[run + 1] <= u) ++run;
    const std::uint64_t v = std::min({end, start_[run + 1], u + std::min(most, end - u)});
    f(u, v, counting_[run] != 0, skipped_ ? index_[run] : run, u - start_[run]);
    u = v;
  }
}

// A stretch of the draws of a round: its seeds at its start, and the uses
// that it and the stretches before it made of them.
// The stretch is stepped in two halves side by side: each half has its
// seeds, the second's being the first's stepped once for every use that the
// first half makes.
template <std::size_t N>
struct StretchSeeds {
  std::array<std::uint64_t, N> first{}, second{};  // at the start of each half
  std::array<std::uint64_t, N> firstHalf{};        // the uses of the first half
  std::array<std::uint64_t, N> through{};          // the uses of every draw up to the stretch's end
};

struct alignas(64) DrawEngine::Stretch {
  std::uint64_t begin = 0, end = 0;
  StretchSeeds<kCapacityB + 1> b;
  StretchSeeds<kCapacityC + 1> c;
};

// How far a stretch has come in its round: the round's number times four
// plus the stage, so that the marks of earlier rounds are all below those
// of the round in hand and need no clearing.
struct alignas(64) DrawEngine::Progress {
  static constexpr std::uint64_t kCountedB = 1;  // b.through is complete
  static constexpr std::uint64_t kCountedC = 2;  // c.through is complete
  std::atomic<std::uint64_t> mark{0};

  void pass(std::uint64_t round, std::uint64_t stage) { mark.store(4 * round + stage, std::memory_order_release); }
  // Waits until the stretch has passed the stage of the round; the wait is
  // short, as the stretch was taken before the one that waits for it.
  void await(std::uint64_t round, std::uint64_t stage) const {
    const std::uint64_t want = 4 * round + stage;
    for (int i = 0; mark.load(std::memory_order_acquire) < want; ++i) {
      if (i < 2048) {
        spinPause();
      } else {
        std::this_thread::yield();
      }
    }
  }
};

namespace {

// How often each seed occurs among many draws, in four tallies taken in
// turn, so that equal seeds in a row do not wait for one another's count.
template <std::size_t N>
struct SeedCounts {
  std::array<std::array<std::uint32_t, N>, 4> count{};
  void add(const std::uint8_t* seeds, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      ++count[0][seeds[i]];
      ++count[1][seeds[i + 1]];
      ++count[2][seeds[i + 2]];
      ++count[3][seeds[i + 3]];
    }
    for (; i < n; ++i) ++count[0][seeds[i]];
  }
  // Adds the counts of seeds 1..size to out and starts again from zero.
  void moveTo(std::uint64_t* out, std::uint64_t size) {
    for (std::size_t v = 1; v <= size; ++v) {
      out[v] += std::uint64_t{count[0][v]} + count[1][v] + count[2][v] + count[3][v];
      count[0][v] = count[1][v] = count[2][v] = count[3][v] = 0;
    }
  }
};

// The seeds of B and of C that n draws used, counted in one pass.
template <typename CountsB, typename CountsC>
void countBoth(const std::uint8_t* js, const std::uint8_t* ks, std::size_t n, CountsB& b, CountsC& c) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++b.count[0][js[i]];
    ++c.count[0][ks[i]];
    ++b.count[1][js[i + 1]];
    ++c.count[1][ks[i + 1]];
    ++b.count[2][js[i + 2]];
    ++c.count[2][ks[i + 2]];
    ++b.count[3][js[i + 3]];
    ++c.count[3][ks[i + 3]];
  }
  for (; i < n; ++i) {
    ++b.count[0][js[i]];
    ++c.count[0][ks[i]];
  }
}

// The steps of B and C keep their seeds only partly reduced: 16807 * s is
// folded once, (p & M) + (p >> 31), which is congruent to it and, for any s
// below 2^32, again below 2^31 + 2^16. That saves the comparison with M on
// the chain from one use of a seed to the next; a state handed on is reduced
// on its way out, and the seeds at the end.
inline std::uint64_t lazyStep(std::uint64_t s) {
  const std::uint64_t p = kMultiplier * s;
  return (p & kModulus) + (p >> 31);
}

inline std::uint32_t reduceLazy(std::uint64_t s) {
  return static_cast<std::uint32_t>(s >= kModulus ? s - kModulus : s);
}

// Reduces lazy states in place.
void reduceStatesPlain(std::uint32_t* states, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t s = states[i];
    states[i] = s >= kModulus ? s - static_cast<std::uint32_t>(kModulus) : s;
  }
}

#if defined(__x86_64__)
// Eight at a time: s - M wraps above s unless s is M or more, so the smaller
// of the two is the state.
__attribute__((target("avx2"))) void reduceStatesAvx2(std::uint32_t* states, std::size_t n) {
  const __m256i modulus = _mm256_set1_epi32(static_cast<int>(kModulus));
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(states + i), _mm256_min_epu32(s, _mm256_sub_epi32(s, modulus)));
  }
  reduceStatesPlain(states + i, n - i);
}
#endif

void reduceStates(std::uint32_t* states, std::size_t n) {
#if defined(__x86_64__)
  if (hasAvx2()) return reduceStatesAvx2(states, n);
#endif
  reduceStatesPlain(states, n);
}

// The B steps of one stretch of draws beside the C steps of another, in one
// loop: the two chains through memory (a seed of B from one use to the next,
// a seed of C likewise) are independent, so the processor overlaps them, and
// byte exchanges fill the time both wait on memory. B side: j of each draw
// in, k out; C side: k in, lazy C state out. With lanes of A (AVX2), every
// four steps also make one vector of the j of a later block, whose vector
// work the scalar steps leave room for.
struct SeedSteps {
  const std::uint8_t* js = nullptr;
  std::uint8_t* ks = nullptr;
  std::size_t nBside = 0;
  const std::uint8_t* kc = nullptr;
  std::uint32_t* states = nullptr;
  std::size_t nCside = 0;
  std::uint64_t* b = nullptr;
  std::uint64_t* c = nullptr;
  const ByteExchanges::Pair* exchanges = nullptr;
  std::size_t nExchanges = 0;
};

// One step of B (draw i of the B side), of C (draw i of the C side), and
// exchange i.
// The scale and the table of KOfState, held where no store can reach them.
struct KOf {
  double scale;
  const std::uint8_t* table;
};

inline void stepB(const SeedSteps& w, KOf kOf, std::size_t i) {
  const std::uint8_t j = w.js[i];
  const std::uint64_t x = lazyStep(w.b[j]);
  w.b[j] = x;
  w.ks[i] = kOf.table[static_cast<std::int64_t>(static_cast<double>(static_cast<std::int64_t>(x)) * kOf.scale)];
}

inline void stepC(const SeedSteps& w, std::size_t i) {
  const std::uint8_t k = w.kc[i];
  const std::uint64_t y = lazyStep(w.c[k]);
  w.c[k] = y;
  w.states[i] = static_cast<std::uint32_t>(y);
}

inline void exchange(const SeedSteps& w, std::size_t i) {
  std::uint8_t* const a = w.exchanges[i].a;
  std::uint8_t* const e = w.exchanges[i].b;
  const std::uint8_t x = *a;
  *a = *e;
  *e = x;
}

void stepSeeds(const SeedSteps& steps, const KOfState& kOfState) {
  // Copies the compiler need not reload after each store.
  const SeedSteps w = steps;
  const KOf kOf{kOfState.scale, kOfState.k.data()};
  const std::size_t both = std::min(w.nBside, w.nCside);
  const std::size_t all = std::min(both, w.nExchanges);
  std::size_t i = 0;
  for (; i < all; ++i) {
    stepB(w, kOf, i);
    stepC(w, i);
    exchange(w, i);
  }
  for (; i + 2 <= both; i += 2) {
    stepB(w, kOf, i);
    stepC(w, i);
    stepB(w, kOf, i + 1);
    stepC(w, i + 1);
  }
  for (; i < both; ++i) {
    stepB(w, kOf, i);
    stepC(w, i);
  }
  for (std::size_t n = i; n < w.nBside; ++n) stepB(w, kOf, n);
  for (std::size_t n = i; n < w.nCside; ++n) stepC(w, n);
  for (std::size_t n = all; n < w.nExchanges; ++n) exchange(w, n);
}

// Two runs of B steps side by side (their seeds apart, so that the two
// chains through memory overlap), and the same for C.
void stepBothB(const SeedSteps& first, const SeedSteps& second, const KOfState& kOfState) {
  const SeedSteps one = first, two = second;
  const KOf kOf{kOfState.scale, kOfState.k.data()};
  const std::size_t both = std::min(one.nBside, two.nBside);
  std::size_t i = 0;
  for (; i < both; ++i) {
    stepB(one, kOf, i);
    stepB(two, kOf, i);
  }
  for (std::size_t n = i; n < one.nBside; ++n) stepB(one, kOf, n);
  for (std::size_t n = i; n < two.nBside; ++n) stepB(two, kOf, n);
}

void stepBothC(const SeedSteps& first, const SeedSteps& second) {
  const SeedSteps one = first, two = second;
  const std::size_t both = std::min(one.nCside, two.nCside);
  std::size_t i = 0;
  for (; i < both; ++i) {
    stepC(one, i);
    stepC(two, i);
  }
  for (std::size_t n = i; n < one.nCside; ++n) stepC(one, n);
  for (std::size_t n = i; n < two.nCside; ++n) stepC(two, n);
}

#if defined(__x86_64__)
// Sixteen lanes of A, as in fillJAvx2 but four vectors (so that they stay in
// registers beside the steps of the seeds), for the j of a later block: 16
// draws a group.
struct LanesOfA {
  static constexpr std::size_t kGroup = 16;
  alignas(32) std::uint64_t start[kGroup];  // lane (v, e) at draw 4e + v of the first group
  std::uint8_t* out;
  std::size_t groups;
  std::uint64_t nB;

  LanesOfA(std::uint64_t a, std::size_t n, std::uint64_t range, std::uint8_t* to)
      : out(to), groups(n / kGroup), nB(range) {
    std::uint64_t x = a;
    for (std::size_t i = 0; i < kGroup; ++i) {
      x = stepReduced(x);
      start[(i % 4) * 4 + i / 4] = x;
    }
  }
};

// One vector of lanes: its four j into the group's bytes (byte V of each
// element's low dword), and the lanes 16 draws on.
template <int V>
__attribute__((target("avx2"), always_inline)) inline void stepLanes(__m256i& lane, __m256i& bytes, __m256i leap,
                                                                     __m256i range, __m256i modulus) {
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i y = _mm256_mul_epu32(lane, range);
  __m256i q = _mm256_add_epi64(_mm256_add_epi64(y, one), _mm256_srli_epi64(y, 31));
  q = _mm256_add_epi64(_mm256_srli_epi64(q, 31), one);
  bytes = _mm256_or_si256(bytes, _mm256_slli_epi64(q, 8 * V));
  const __m256i p = _mm256_mul_epu32(lane, leap);
  __m256i r = _mm256_add_epi64(_mm256_and_si256(p, modulus), _mm256_srli_epi64(p, 31));
  r = _mm256_add_epi64(_mm256_and_si256(r, modulus), _mm256_srli_epi64(r, 31));
  lane = _mm256_min_epu32(r, _mm256_sub_epi32(r, modulus));
}

__attribute__((target("avx2"), always_inline)) inline void storeGroup(__m256i bytes, std::uint8_t* out) {
  // Element e holds the bytes of draws 4e..4e+3 in its low dword.
  const __m256i packed = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
}

// The steps of the seeds with the lanes of A beside them: for each group of
// 16 j, 16 steps of each seed and as many exchanges as half of them; the
// rest as stepSeeds makes them, the groups left after.
__attribute__((target("avx2"))) void stepSeedsAndA(const SeedSteps& steps, const KOfState& kOfState,
                                                   LanesOfA& lanes) {
  const SeedSteps w = steps;
  const KOf kOf{kOfState.scale, kOfState.k.data()};
  __m256i lane0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.start));
  __m256i lane1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.start + 4));
  __m256i lane2 = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.start + 8));
  __m256i lane3 = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.start + 12));
  const __m256i leap = _mm256_set1_epi64x(static_cast<long long>(smallPower(LanesOfA::kGroup)));
  const __m256i range = _mm256_set1_epi64x(static_cast<long long>(lanes.nB));
  const __m256i modulus = _mm256_set1_epi64x(static_cast<long long>(kModulus));
  std::uint8_t* out = lanes.out;
  std::size_t groups = lanes.groups;
  const std::size_t both = std::min(w.nBside, w.nCside);
  std::size_t i = 0, exchanged = 0;
  // Four steps of each seed, two exchanges while there are two.
  auto four = [&] {
    stepB(w, kOf, i);
    stepC(w, i);
    stepB(w, kOf, i + 1);
    stepC(w, i + 1);
    stepB(w, kOf, i + 2);
    stepC(w, i + 2);
    stepB(w, kOf, i + 3);
    stepC(w, i + 3);
    i += 4;
    if (exchanged + 2 <= w.nExchanges) {
      exchange(w, exchanged);
      exchange(w, exchanged + 1);
      exchanged += 2;
    }
  };
  for (; groups > 0 && i + LanesOfA::kGroup <= both; --groups, out += LanesOfA::kGroup) {
    __m256i bytes = _mm256_setzero_si256();
    four();
    stepLanes<0>(lane0, bytes, leap, range, modulus);
    four();
    stepLanes<1>(lane1, bytes, leap, range, modulus);
    four();
    stepLanes<2>(lane2, bytes, leap, range, modulus);
    four();
    stepLanes<3>(lane3, bytes, leap, range, modulus);
    storeGroup(bytes, out);
  }
  SeedSteps rest = w;
  rest.js += i;
  rest.ks += i;
  rest.nBside -= i;
  rest.kc += i;
  rest.states += i;
  rest.nCside -= i;
  rest.exchanges += exchanged;
  rest.nExchanges -= exchanged;
  stepSeeds(rest, kOfState);
  for (; groups > 0; --groups, out += LanesOfA::kGroup) {
    __m256i bytes = _mm256_setzero_si256();
    stepLanes<0>(lane0, bytes, leap, range, modulus);
    stepLanes<1>(lane1, bytes, leap, range, modulus);
    stepLanes<2>(lane2, bytes, leap, range, modulus);
    stepLanes<3>(lane3, bytes, leap, range, modulus);
    storeGroup(bytes, out);
  }
}
#endif

// The 32-bit tallies are emptied before they could fill up.
constexpr std::uint64_t kTallyLimit = std::uint64_t{1} << 30;

}  // namespace

// What one thread works in: a piece's C states, the tallies of the stretch
// in hand, and the counting draws it has seen.
struct alignas(64) DrawEngine::Worker {
  std::vector<std::uint32_t> states;
  // The j and k of the stretch in hand: kept by the thread from one stretch
  // to the next, so that they stay in its own cache.
  std::vector<std::uint8_t> js, ks;
  SeedCounts<kCapacityB + 1> seenB, countingB;
  SeedCounts<kCapacityC + 1> seenC, countingC;
  std::uint64_t pending = 0;  // counting draws in countingB and countingC
  std::array<std::uint64_t, kCapacityB + 1> countedB{};
  std::array<std::uint64_t, kCapacityC + 1> countedC{};

  void settle(std::uint64_t nB, std::uint64_t nC) {
    countingB.moveTo(countedB.data(), nB);
    countingC.moveTo(countedC.data(), nC);
    pending = 0;
  }
};

// One block of draws of the one-thread path.
struct DrawEngine::Block {
  std::uint64_t first = 0;
  std::size_t size = 0;
  std::vector<std::uint8_t> js, ks;
  std::vector<std::uint32_t> states;
};

DrawEngine::DrawEngine(int threads) : DrawEngine(threads, Tuning{}) {}

DrawEngine::DrawEngine(int threads, Tuning tuning)
    : tuning_(tuning), pool_(threads), seeds_(std::make_unique<Seeds>()) {
  tuning_.piece = std::max<std::size_t>(tuning_.piece, 1);
  tuning_.batch = std::max<std::size_t>(tuning_.batch, 2);
  tuning_.perThread = std::max<std::size_t>(tuning_.perThread, 1);
  tuning_.block = std::max<std::size_t>(tuning_.block, 1);
  workers_.resize(static_cast<std::size_t>(pool_.size()));
  for (Worker& w : workers_) w.states.resize(2 * tuning_.piece);  // a piece of each half
  blocks_ = std::make_unique<Block[]>(3);
  for (int i = 0; i < 3; ++i) {
    Block& b = blocks_[i];
    b.js.resize(tuning_.block);
    b.ks.resize(tuning_.block);
    b.states.resize(tuning_.block);
  }
}

DrawEngine::~DrawEngine() { wipe(); }

void DrawEngine::wipe() {
  secureZero(*seeds_);
  for (Stretch& s : stretches_) secureZero(s);
  for (Worker& w : workers_) {
    secureZero(w.seenB);
    secureZero(w.seenC);
    secureZero(w.countingB);
    secureZero(w.countingC);
    w.pending = 0;
    secureZero(w.countedB);
    secureZero(w.countedC);
    secureZero(w.states.data(), w.states.size() * sizeof(std::uint32_t));
    if (!w.js.empty()) secureZero(w.js.data(), w.js.size());
    if (!w.ks.empty()) secureZero(w.ks.data(), w.ks.size());
  }
  for (int i = 0; i < 3; ++i) {
    Block& b = blocks_[i];
    secureZero(b.js.data(), b.js.size());
    secureZero(b.ks.data(), b.ks.size());
    secureZero(b.states.data(), b.states.size() * sizeof(std::uint32_t));
  }
}

void DrawEngine::run(KeySet& keys, const DrawPlan& plan, UseCounts* counts, SinkRef sink) {
  current_ = &plan;
  const std::uint64_t count = plan.total();
  if (count == 0) return;
  Seeds& seeds = *seeds_;
  // Seeds of any size are reduced once; the products below then fit 64 bits.
  seeds.nB = static_cast<std::uint64_t>(keys.nB);
  seeds.nC = static_cast<std::uint64_t>(keys.nC);
  seeds.kOf.set(seeds.nC);
  seeds.a = keys.a % kModulus;
  seeds.track = false;
  for (int j = 1; j <= keys.nB; ++j) {
    seeds.b[j] = keys.b[j] % kModulus;
    seeds.track |= keys.b[j] >= kModulus;
  }
  for (int k = 1; k <= keys.nC; ++k) {
    seeds.c[k] = keys.c[k] % kModulus;
    seeds.track |= keys.c[k] >= kModulus;
  }
  seeds.usedB.fill(0);
  seeds.usedC.fill(0);
  counting_ = counts != nullptr && plan.anyCounting_;

  for (std::uint64_t first = 0; first < count;) {
    const std::uint64_t n = std::min<std::uint64_t>(count - first, tuning_.batch);
    const auto workers = static_cast<int>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(pool_.size()), n / tuning_.perThread));
    if (workers >= 2) {
      round(first, n, workers, sink);
    } else {
      serial(first, n, sink);
    }
    first += n;
  }

  // A seed that no draw used keeps its value as it was, unreduced; a seed
  // below M is the same either way.
  keys.a = seeds.a;
  for (int j = 1; j <= keys.nB; ++j) {
    if (!seeds.track || seeds.usedB[j]) keys.b[j] = seeds.b[j];
  }
  for (int k = 1; k <= keys.nC; ++k) {
    if (!seeds.track || seeds.usedC[k]) keys.c[k] = seeds.c[k];
  }
  for (Worker& w : workers_) {
    w.settle(seeds.nB, seeds.nC);
    if (counts != nullptr) {
      for (int j = 1; j <= keys.nB; ++j) addCount(counts->b[j], w.countedB[j]);
      for (int k = 1; k <= keys.nC; ++k) addCount(counts->c[k], w.countedC[k]);
    }
    w.countedB.fill(0);
    w.countedC.fill(0);
  }
}

void DrawEngine::deliver(std::uint64_t u, std::uint64_t v, std::uint32_t* states, const std::uint8_t* js,
                         const std::uint8_t* ks, Worker& w, ByteExchanges* exchanges, SinkRef sink) {
  reduceStates(states, static_cast<std::size_t>(v - u));
  const DrawPlan& plan = *current_;
  const Seeds& seeds = *seeds_;
  plan.pieces(u, v, tuning_.piece, [&](std::uint64_t from, std::uint64_t to, bool counting, std::size_t run,
                                       std::uint64_t offset) {
    const auto at = static_cast<std::size_t>(from - u);
    if (counting_ && counting) {
      const auto len = static_cast<std::size_t>(to - from);
      countBoth(js + at, ks + at, len, w.countingB, w.countingC);
      w.pending += len;
      if (w.pending >= kTallyLimit) w.settle(seeds.nB, seeds.nC);
    }
    DrawPiece piece;
    piece.first = from;
    piece.size = static_cast<std::size_t>(to - from);
    piece.run = run;
    piece.offset = offset;
    piece.state = states + at;
    piece.j = js + at;
    piece.k = ks + at;
    piece.exchanges = exchanges;
    sink(piece);
  });
}

// One thread: blocks of draws, the j of every draw of a block from A in
// lanes, then one loop that makes the block's k from B beside the C states
// of the block before it.
void DrawEngine::serial(std::uint64_t first, std::uint64_t count, SinkRef sink) {
  Seeds& seeds = *seeds_;
  const std::uint64_t end = first + count;
  // Three blocks in turn: the C states of one are made beside the k of the
  // next and the j of the one after it.
  Block* made = nullptr;  // its k are made: C states next
  Block* next = nullptr;  // its j are made: k next
  // The exchanges added while a block is handed on are made beside the
  // steps of the next.
  ByteExchanges& exchanges = exchanges_;
  auto startBlock = [&](int t, std::uint64_t from) -> Block* {
    if (from >= end) return nullptr;
    Block* block = &blocks_[t];
    block->first = from;
    block->size = static_cast<std::size_t>(std::min<std::uint64_t>(end - from, tuning_.block));
    return block;
  };
  next = startBlock(0, first);
  fillJ(seeds.a, next->size, seeds.nB, next->js.data());
  seeds.a = mulMod(seeds.a, multiplierPower(next->size));
  for (int t = 1;; t = (t + 1) % 3) {
    Block* after = next != nullptr ? startBlock(t, next->first + next->size) : nullptr;
    SeedSteps w;
    if (next != nullptr) {
      w.js = next->js.data();
      w.ks = next->ks.data();
      w.nBside = next->size;
    }
    if (made != nullptr) {
      w.kc = made->ks.data();
      w.states = made->states.data();
      w.nCside = made->size;
    }
    w.b = seeds.b.data();
    w.c = seeds.c.data();
    w.exchanges = exchanges.data();
    w.nExchanges = exchanges.size();
    bool lanesDone = false;
#if defined(__x86_64__)
    if (after != nullptr && hasAvx2()) {
      LanesOfA lanes(seeds.a, after->size, seeds.nB, after->js.data());
      stepSeedsAndA(w, seeds.kOf, lanes);
      const std::size_t laned = after->size / LanesOfA::kGroup * LanesOfA::kGroup;
      const std::uint64_t a = mulMod(seeds.a, multiplierPower(laned));
      fillJ(a, after->size - laned, seeds.nB, after->js.data() + laned);
      lanesDone = true;
    }
#endif
    if (!lanesDone) {
      stepSeeds(w, seeds.kOf);
      if (after != nullptr) fillJ(seeds.a, after->size, seeds.nB, after->js.data());
    }
    if (after != nullptr) seeds.a = mulMod(seeds.a, multiplierPower(after->size));
    exchanges.clear();
    if (made != nullptr) {
      if (seeds.track) {
        for (std::size_t i = 0; i < made->size; ++i) {
          seeds.usedB[made->js[i]] = 1;
          seeds.usedC[made->ks[i]] = 1;
        }
      }
      deliver(made->first, made->first + made->size, made->states.data(), made->js.data(), made->ks.data(),
              workers_[0], &exchanges, sink);
    }
    if (next == nullptr) break;
    made = next;
    next = after;
  }
  // The exchanges the last block's sink added.
  SeedSteps last;
  last.exchanges = exchanges.data();
  last.nExchanges = exchanges.size();
  stepSeeds(last, seeds.kOf);
  exchanges.clear();
  for (std::uint64_t j = 1; j <= seeds.nB; ++j) seeds.b[j] = reduceLazy(seeds.b[j]);
  for (std::uint64_t k = 1; k <= seeds.nC; ++k) seeds.c[k] = reduceLazy(seeds.c[k]);
}

// Draws first..first+count-1 cut into stretches that the threads take in
// turn, in one job. Each stretch makes the j of its draws from A and counts
// its uses of each B seed; once the stretch before it has added its own
// counts to those before, it starts its B seeds from their sum and passes on
// the sum with its counts added; it makes its k, and in the same way counts
// and starts its C seeds; then it makes its C states and hands them on. A
// stretch waits only for the one before it, which was taken first, so every
// wait ends. More stretches than threads, so that a thread the system holds
// back delays only its own stretch.
void DrawEngine::round(std::uint64_t first, std::uint64_t count, int workers, SinkRef sink) {
  Seeds& seeds = *seeds_;
  constexpr std::uint64_t kStretchesPerThread = 4;
  const auto stretches = static_cast<std::size_t>(std::clamp<std::uint64_t>(
      count / (tuning_.perThread / kStretchesPerThread + 1), 1,
      kStretchesPerThread * static_cast<std::uint64_t>(workers)));
  if (stretches_.size() < stretches) {
    stretches_.resize(stretches);
    progress_ = std::make_unique<Progress[]>(stretches);
  }
  std::size_t longest = 0;
  for (std::size_t t = 0; t < stretches; ++t) {
    Stretch& s = stretches_[t];
    s.begin = first + count * t / stretches;
    s.end = first + count * (t + 1) / stretches;
    longest = std::max<std::size_t>(longest, static_cast<std::size_t>(s.end - s.begin));
  }
  for (int i = 0; i < workers; ++i) {
    Worker& w = workers_[static_cast<std::size_t>(i)];
    if (w.js.size() < longest) {
      w.js.resize(longest);
      w.ks.resize(longest);
    }
  }
  const std::uint64_t nB = seeds.nB, nC = seeds.nC;
  const std::uint64_t round = ++rounds_;
  // Seeds 1..size of one kind for stretch t from those at the round's start
  // (`from`): counts the stretch's uses of them (`used`, len draws) in both
  // halves, waits until the stretch before it has passed on the uses before
  // (`before`, none for the first), starts both halves from those, and passes
  // on the sum with its own uses added.
  auto startSeeds = [&](std::size_t t, auto& seen, const std::uint8_t* used, std::size_t len, const auto& from,
                        auto& to, const auto* before, std::uint64_t size, std::uint64_t stage) {
    const std::size_t half = len / 2;
    std::fill_n(to.firstHalf.data(), size + 1, 0);
    seen.add(used, half);
    seen.moveTo(to.firstHalf.data(), size);
    std::copy_n(to.firstHalf.data(), size + 1, to.through.data());
    seen.add(used + half, len - half);
    seen.moveTo(to.through.data(), size);
    if (before != nullptr) progress_[t - 1].await(round, stage);
    for (std::uint64_t v = 1; v <= size; ++v) {
      const std::uint64_t uses = before != nullptr ? before->through[v] : 0;
      to.first[v] = mulMod(from[v], multiplierPower(uses));
      to.through[v] += uses;
    }
    progress_[t].pass(round, stage);
    for (std::uint64_t v = 1; v <= size; ++v) to.second[v] = mulMod(to.first[v], multiplierPower(to.firstHalf[v]));
  };
  auto job = [&](std::size_t t, int wi) {
    Stretch& s = stretches_[t];
    Worker& w = workers_[static_cast<std::size_t>(wi)];
    const Stretch* before = t > 0 ? &stretches_[t - 1] : nullptr;
    const auto len = static_cast<std::size_t>(s.end - s.begin), half = len / 2;
    std::uint8_t* const js = w.js.data();
    std::uint8_t* const ks = w.ks.data();
    // Positions in js and ks are draw numbers less the stretch's begin.
    auto at = [&s](std::uint64_t u) { return static_cast<std::size_t>(u - s.begin); };

    const std::uint64_t a = mulMod(seeds.a, multiplierPower(s.begin - first));
    fillJ(a, len, nB, js);
    startSeeds(t, w.seenB, js, len, seeds.b, s.b, before != nullptr ? &before->b : nullptr, nB, Progress::kCountedB);

    SeedSteps one, two;
    one.js = js;
    one.ks = ks;
    one.nBside = half;
    one.b = s.b.first.data();
    two.js = js + half;
    two.ks = ks + half;
    two.nBside = len - half;
    two.b = s.b.second.data();
    stepBothB(one, two, seeds.kOf);
    startSeeds(t, w.seenC, ks, len, seeds.c, s.c, before != nullptr ? &before->c : nullptr, nC, Progress::kCountedC);

    // The C states of both halves a piece of each at a time, handed on.
    std::uint32_t* const states = w.states.data();
    const std::size_t piece = tuning_.piece;
    for (std::uint64_t u = s.begin, v = s.begin + half; u < s.begin + half || v < s.end;) {
      const std::size_t n1 = static_cast<std::size_t>(std::min<std::uint64_t>(s.begin + half - u, piece));
      const std::size_t n2 = static_cast<std::size_t>(std::min<std::uint64_t>(s.end - v, piece));
      SeedSteps c1, c2;
      c1.kc = ks + at(u);
      c1.states = states;
      c1.nCside = n1;
      c1.c = s.c.first.data();
      c2.kc = ks + at(v);
      c2.states = states + piece;
      c2.nCside = n2;
      c2.c = s.c.second.data();
      stepBothC(c1, c2);
      if (n1 > 0) deliver(u, u + n1, states, js + at(u), ks + at(u), w, nullptr, sink);
      if (n2 > 0) deliver(v, v + n2, states + piece, js + at(v), ks + at(v), w, nullptr, sink);
      u += n1;
      v += n2;
    }
  };
  pool_.run(workers, stretches, job);

  // The seeds after the round, from the uses of all its draws; a seed that
  // some draw used is marked used.
  seeds.a = mulMod(seeds.a, multiplierPower(count));
  const Stretch& last = stretches_[stretches - 1];
  for (std::uint64_t v = 1; v <= nB; ++v) {
    seeds.usedB[v] |= last.b.through[v] != 0 ? 1 : 0;
    seeds.b[v] = mulMod(seeds.b[v], multiplierPower(last.b.through[v]));
  }
  for (std::uint64_t v = 1; v <= nC; ++v) {
    seeds.usedC[v] |= last.c.through[v] != 0 ? 1 : 0;
    seeds.c[v] = mulMod(seeds.c[v], multiplierPower(last.c.through[v]));
  }
}

}  // namespace qz
