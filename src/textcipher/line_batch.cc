#include "textcipher/line_batch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <utility>

#include "parallel/pipeline.h"
#include "parallel/thread_plan.h"
#include "parallel/tuning.h"
#include "platform/secure_zero.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qz {

namespace {

constexpr int kPrintable = 95;
constexpr std::size_t kMostLine = 256;  // a line and the entry 0 of its table

// The substitution of a line's characters, c' = 32 + x % 95 with the
// truncating remainder, x = (c - 32) + r when encoding and (c - 32) + 190 - r
// when decoding (c from 1 to 255, r from 1 to 95): x is at most 412, so the
// remainder is x less 95 for each of 95, 190, 285 and 380 that x reaches, and
// a negative x (a control character) is its own remainder.
inline void substitutePlain(char* line, const std::uint8_t* draws, std::size_t length, bool encode) {
  for (std::size_t i = 0; i < length; ++i) {
    const int c = static_cast<unsigned char>(line[i]);
    const int r = draws[i];
    const int x = encode ? (c - 32) + r : (c - 32) + 190 - r;
    const int rem = x - 95 * ((x >= 95) + (x >= 190) + (x >= 285) + (x >= 380));
    line[i] = static_cast<char>(32 + rem);
  }
}

#if defined(__x86_64__)
// Sixteen characters in 16-bit lanes: x as above, then 95 off for each of
// 95, 190, 285 and 380 that x reaches (each comparison a mask of -1).
__attribute__((target("avx2"))) inline __m256i substituteLanes(__m256i c, __m256i r, bool encode) {
  const __m256i x = encode ? _mm256_add_epi16(_mm256_sub_epi16(c, _mm256_set1_epi16(32)), r)
                           : _mm256_sub_epi16(_mm256_add_epi16(c, _mm256_set1_epi16(190 - 32)), r);
  __m256i steps = _mm256_cmpgt_epi16(x, _mm256_set1_epi16(94));
  steps = _mm256_add_epi16(steps, _mm256_cmpgt_epi16(x, _mm256_set1_epi16(189)));
  steps = _mm256_add_epi16(steps, _mm256_cmpgt_epi16(x, _mm256_set1_epi16(284)));
  steps = _mm256_add_epi16(steps, _mm256_cmpgt_epi16(x, _mm256_set1_epi16(379)));
  return _mm256_add_epi16(_mm256_add_epi16(x, _mm256_mullo_epi16(steps, _mm256_set1_epi16(95))),
                          _mm256_set1_epi16(32));
}

// 32 characters at a time; the results, 1 to 126, pack back into bytes.
__attribute__((target("avx2"))) void substituteAvx2(char* line, const std::uint8_t* draws, std::size_t length,
                                                    bool encode) {
  std::size_t i = 0;
  for (; i + 32 <= length; i += 32) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + i));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(draws + i));
    const __m256i low = substituteLanes(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(c)),
                                        _mm256_cvtepu8_epi16(_mm256_castsi256_si128(r)), encode);
    const __m256i high = substituteLanes(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(c, 1)),
                                         _mm256_cvtepu8_epi16(_mm256_extracti128_si256(r, 1)), encode);
    // packus works within each half: the quarters come out as 0, 2, 1, 3.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xd8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + i), packed);
  }
  substitutePlain(line + i, draws + i, length - i, encode);
}
#endif

void substitute(char* line, const std::uint8_t* draws, std::size_t length, bool encode) {
#if defined(__x86_64__)
  if (hasAvx2()) return substituteAvx2(line, draws, length, encode);
#endif
  substitutePlain(line, draws, length, encode);
}

// The pair swap with the line's table entries 1..2*half at t[0..2*half).
void pairSwap(char* line, const std::uint8_t* t, int half) {
  for (int i = 0; i < half; ++i) std::swap(line[t[i] - 1], line[t[i + half] - 1]);
}

// out[n] = drawOf(states[n], range), for a range below 256.
inline void drawsOfPlain(const std::uint32_t* states, std::size_t n, std::uint64_t range, std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(drawOf(states[i], range));
}

#if defined(__x86_64__)
// drawOf on the states in the low dwords of the 64-bit lanes.
__attribute__((target("avx2"))) inline __m256i drawsInLanes(__m256i x, __m256i range) {
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i y = _mm256_mul_epu32(x, range);
  const __m256i q = _mm256_add_epi64(_mm256_add_epi64(y, one), _mm256_srli_epi64(y, 31));
  return _mm256_add_epi64(_mm256_srli_epi64(q, 31), one);
}

// out[i..i+8) from states[i..i+8).
__attribute__((target("avx2"))) inline void eightDraws(const std::uint32_t* states, __m256i range, std::uint8_t* out) {
  const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(states));
  const __m256i q =
      _mm256_or_si256(drawsInLanes(s, range), _mm256_slli_epi64(drawsInLanes(_mm256_srli_epi64(s, 32), range), 32));
  // Eight draws below 256 in dwords, to bytes: each half's four bytes, then both halves.
  const __m256i words = _mm256_packus_epi32(q, q);
  const __m256i bytes = _mm256_packus_epi16(words, words);
  const __m256i both = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(both));
}

// Eight at a time; the last eight overlap the ones before, so that nothing
// is written outside out[0..n), which other threads may be writing next to.
__attribute__((target("avx2"))) void drawsOfAvx2(const std::uint32_t* states, std::size_t n, std::uint64_t range,
                                                 std::uint8_t* out) {
  if (n < 8) return drawsOfPlain(states, n, range, out);
  const __m256i r = _mm256_set1_epi64x(static_cast<long long>(range));
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) eightDraws(states + i, r, out + i);
  if (i < n) eightDraws(states + n - 8, r, out + n - 8);
}
#endif

// The exchanges of a piece of a line's shuffle: for each draw s of state
// i, table entry offset + i + 1 with entry s, the entries p at table[p - 1].
inline void shuffleExchangesPlain(const std::uint32_t* states, std::size_t n, std::uint64_t length,
                                  std::uint8_t* table, std::size_t offset, ByteExchanges::Pair* pairs) {
  for (std::size_t i = 0; i < n; ++i) {
    pairs[i] = {table + offset + i, table + drawOf(states[i], length) - 1};
  }
}

#if defined(__x86_64__)
// Four exchanges from four states at once: the draws as above, the places
// as pointers, a and b in turn.
__attribute__((target("avx2"))) inline void fourExchanges(const std::uint32_t* states, __m256i range,
                                                          __m256i a, __m256i tableLess1, ByteExchanges::Pair* pairs) {
  const __m256i s = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(states)));
  const __m256i b = _mm256_add_epi64(tableLess1, drawsInLanes(s, range));
  const __m256i first = _mm256_unpacklo_epi64(a, b);   // a0 b0 | a2 b2
  const __m256i second = _mm256_unpackhi_epi64(a, b);  // a1 b1 | a3 b3
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pairs), _mm256_permute2x128_si256(first, second, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pairs + 2), _mm256_permute2x128_si256(first, second, 0x31));
}

// Four at a time; the last four overlap the ones before and write the same.
__attribute__((target("avx2"))) void shuffleExchangesAvx2(const std::uint32_t* states, std::size_t n,
                                                          std::uint64_t length, std::uint8_t* table,
                                                          std::size_t offset, ByteExchanges::Pair* pairs) {
  if (n < 4) return shuffleExchangesPlain(states, n, length, table, offset, pairs);
  const __m256i range = _mm256_set1_epi64x(static_cast<long long>(length));
  const auto base = reinterpret_cast<std::uintptr_t>(table);
  const __m256i tableLess1 = _mm256_set1_epi64x(static_cast<long long>(base - 1));
  const __m256i four = _mm256_set1_epi64x(4);
  __m256i a = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(base + offset)), _mm256_setr_epi64x(0, 1, 2, 3));
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    fourExchanges(states + i, range, a, tableLess1, pairs + i);
    a = _mm256_add_epi64(a, four);
  }
  if (i < n) {
    a = _mm256_sub_epi64(a, _mm256_set1_epi64x(static_cast<long long>(i + 4 - n)));
    fourExchanges(states + n - 4, range, a, tableLess1, pairs + n - 4);
  }
}
#endif

void shuffleExchanges(const std::uint32_t* states, std::size_t n, std::uint64_t length, std::uint8_t* table,
                      std::size_t offset, ByteExchanges::Pair* pairs) {
#if defined(__x86_64__)
  if (hasAvx2()) return shuffleExchangesAvx2(states, n, length, table, offset, pairs);
#endif
  shuffleExchangesPlain(states, n, length, table, offset, pairs);
}

void drawsOf(const std::uint32_t* states, std::size_t n, std::uint64_t range, std::uint8_t* out) {
#if defined(__x86_64__)
  if (hasAvx2()) return drawsOfAvx2(states, n, range, out);
#endif
  drawsOfPlain(states, n, range, out);
}

// The line's table from its shuffle draws: entries 1..length, as the
// shuffle of lineCipher leaves T.
struct Identity {
  std::array<std::uint8_t, kMostLine> t{};
  constexpr Identity() {
    for (std::size_t p = 0; p < kMostLine; ++p) t[p] = static_cast<std::uint8_t>(p);
  }
};
constexpr Identity kIdentity;

inline void shuffleTable(std::uint8_t* table, const std::uint8_t* shuffle, int length) {
  std::memcpy(table + 1, kIdentity.t.data() + 1, static_cast<std::size_t>(length));
  for (int p = 1; p <= length; ++p) std::swap(table[p], table[shuffle[p - 1]]);
}

// Whether any of the n characters lies outside the printable codes.
bool anyOutside(const char* text, std::size_t n) {
  unsigned outside = 0;
  for (std::size_t i = 0; i < n; ++i) outside |= static_cast<unsigned>(static_cast<unsigned char>(text[i]) - 32u) > 94u;
  return outside != 0;
}

// How often each character occurs, added to the histogram, in four tallies
// taken in turn so that equal characters in a row do not wait for one
// another's count.
void countCharacters(const char* text, std::size_t n, std::uint32_t* histogram) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++histogram[static_cast<unsigned char>(text[i])];
    ++histogram[256 + static_cast<unsigned char>(text[i + 1])];
    ++histogram[512 + static_cast<unsigned char>(text[i + 2])];
    ++histogram[768 + static_cast<unsigned char>(text[i + 3])];
  }
  for (; i < n; ++i) ++histogram[static_cast<unsigned char>(text[i])];
}

}  // namespace

LineBatch::LineBatch(DrawEngine& engine, std::size_t batchCharacters)
    : engine_(engine), batch_(std::max<std::size_t>(batchCharacters, 1)) {}

LineBatch::~LineBatch() { wipe(); }

void LineBatch::wipe() {
  for (LineBlock& b : blocks_) {
    secureZero(b.text);
    b.clear();
  }
  if (!shuffles_.empty()) secureZero(shuffles_.data(), shuffles_.size());
  if (!draws_.empty()) secureZero(draws_.data(), draws_.size());
}

void LineBatch::makeRoomForDraws(std::size_t characters) {
  if (shuffles_.size() < characters) {
    shuffles_.resize(characters);
    draws_.resize(characters);
  }
}

void LineBatch::fill(TextInput& input, LineBlock& block, const std::function<void()>& large) {
  block.clear();
  block.text.reserve(batch_ + kMostLine);
  try {
    if (large) {
      // Lines enough for two of the engine's threads first: if more
      // follow, the input is large enough for them. A character draws
      // twice, for its line's shuffle and for its substitution.
      constexpr std::uint64_t kDrawsPerCharacter = 2;
      const std::size_t first =
          std::min<std::size_t>(batch_, leastWorkFor(2, engine_.tuning().perThread) / kDrawsPerCharacter);
      input.readLines(block.text, block.start, first, kBatchLines);
      if (!input.atEnd()) large();
    }
    input.readLines(block.text, block.start, batch_, kBatchLines - block.lines());
    block.last = input.atEnd();
  } catch (...) {
    block.failure = std::current_exception();
  }
  // Each line: its shuffle (range L), then its substitution (range 95, counted).
  for (std::size_t i = 0; i < block.lines(); ++i) {
    const std::uint64_t length = block.start[i + 1] - block.start[i];
    if (length == 0) continue;
    block.plan.add(length, false);
    block.plan.add(length, true);
    block.lineOfRuns.push_back(static_cast<std::uint32_t>(i));
  }
}

long LineBatch::transform(LineBlock& block, Direction direction, bool debugStatistics, KeySet& keys,
                          LineCipherState& state) {
  const std::size_t lines = block.lines();
  const std::size_t characters = block.text.size();
  if (characters == 0) return 0;
  makeRoomForDraws(characters);
  const std::vector<std::uint32_t>& start = block.start;
  made_.assign(lines, 0);
  // A line's table takes the place of its shuffle draws: entry p at
  // shuffles_[start + p - 1]. Where the pieces come in order, the engine
  // makes the table's exchanges beside its later draws; elsewhere the draws
  // are kept, and the table made from them below.
  auto sink = [&](const DrawPiece& piece) {
    const std::uint32_t i = block.lineOfRuns[piece.run / 2];
    const std::uint64_t at = start[i] + piece.offset;
    if (piece.run % 2 == 0) {
      const std::uint32_t length = start[i + 1] - start[i];
      std::uint8_t* const table = shuffles_.data() + start[i];
      if (piece.offset == 0) made_[i] = piece.exchanges != nullptr ? 1 : 0;
      if (piece.exchanges == nullptr || made_[i] == 0) {
        drawsOf(piece.state, piece.size, length, shuffles_.data() + at);
        return;
      }
      if (piece.offset == 0) std::memcpy(table, kIdentity.t.data() + 1, length);
      shuffleExchanges(piece.state, piece.size, length, table, piece.offset, piece.exchanges->extend(piece.size));
    } else {
      drawsOf(piece.state, piece.size, kPrintable, draws_.data() + at);
    }
  };
  engine_.draw(keys, block.plan, &state.counts, sink);

  // The lines in parallel, in pieces of about equal characters; each line's
  // table replaces its shuffle draws, for the statistics.
  const int workers = threadsFor(characters, kTextPieceCharacters, engine_.threads());
  const std::size_t pieces = std::min<std::size_t>(std::max<std::size_t>(characters / kTextPieceCharacters, 1),
                                                   kTextPiecesPerThread * static_cast<std::size_t>(workers));
  histograms_.assign(static_cast<std::size_t>(workers), {});
  outside_.assign(static_cast<std::size_t>(workers), 0);
  const bool encode = direction == Direction::Encode;
  auto job = [&](std::size_t piece, int w) {
    // The lines that start in this piece's characters.
    const auto from = static_cast<std::uint32_t>(characters * piece / pieces);
    const auto to = static_cast<std::uint32_t>(characters * (piece + 1) / pieces);
    const auto first = static_cast<std::size_t>(std::lower_bound(start.begin(), start.end() - 1, from) - start.begin());
    const auto end = piece + 1 == pieces ? lines
                                         : static_cast<std::size_t>(std::lower_bound(start.begin(), start.end() - 1, to) -
                                                                    start.begin());
    if (first >= end) return;
    char* const text = block.text.data();
    const std::size_t begin = start[first], size = start[end] - start[first];
    // The lines as read, with characters outside the printable codes.
    long outside = 0;
    if (anyOutside(text + begin, size)) {
      for (std::size_t i = first; i < end; ++i) outside += anyOutside(text + start[i], start[i + 1] - start[i]) ? 1 : 0;
    }
    // Decoding exchanges the pairs before the substitution, encoding after;
    // the substitution and the counts of its output go over all the
    // piece's characters at once.
    std::uint8_t table[kMostLine];
    auto transpose = [&] {
      for (std::size_t i = first; i < end; ++i) {
        const int length = static_cast<int>(start[i + 1] - start[i]);
        if (length == 0) continue;
        std::uint8_t* shuffle = shuffles_.data() + start[i];
        if (made_[i] != 0) {
          pairSwap(text + start[i], shuffle, length / 2);
          continue;
        }
        shuffleTable(table, shuffle, length);
        pairSwap(text + start[i], table + 1, length / 2);
        if (debugStatistics) std::copy_n(table + 1, length, shuffle);
      }
    };
    if (!encode) transpose();
    substitute(text + begin, draws_.data() + begin, size, encode);
    std::uint32_t histogram[4 * 256] = {};
    countCharacters(text + begin, size, histogram);
    if (encode) transpose();
    auto& total = histograms_[static_cast<std::size_t>(w)];
    for (std::size_t v = 0; v < 256; ++v) total[v] += histogram[v] + histogram[256 + v] + histogram[512 + v] + histogram[768 + v];
    outside_[static_cast<std::size_t>(w)] += outside;
    secureZero(table, sizeof table);
  };
  engine_.pool().run(workers, pieces, job);
  for (const auto& histogram : histograms_) {
    for (std::size_t v = 0; v < 256; ++v) {
      if (histogram[v] != 0) addCount(state.counts.output[v], histogram[v]);
    }
  }

  // The coincidences compare each line's table with the previous line's:
  // kept in line order, with the same additions as one line at a time.
  if (debugStatistics) {
    DebugCounters& d = state.debug;
    for (std::size_t i = 0; i < lines; ++i) {
      const int length = static_cast<int>(start[i + 1] - start[i]);
      if (length == 0) continue;
      const std::uint8_t* t = shuffles_.data() + start[i];
      for (int p = 1; p <= length; ++p) {
        if (state.previous[static_cast<std::size_t>(p)] == t[p - 1]) d.coincidencesT1 += 1;
        state.previous[static_cast<std::size_t>(p)] = t[p - 1];
        if (t[p - 1] == p) d.coincidencesT2 += 1;
      }
      d.transpositions += static_cast<float>(length);
    }
  }
  long outside = 0;
  for (const long n : outside_) outside += n;
  return outside;
}

long LineBatch::run(TextInput& input, Direction direction, bool debugStatistics, KeySet& keys, LineCipherState& state,
                    const std::function<void(std::string_view)>& write) {
  // The blocks go round: one thread reads into a free block and lays out
  // its plan of draws, this thread transforms a block read, another thread
  // writes a block transformed; the block more than those three lets the
  // reading run a batch ahead. A read that fails ends the block it was
  // filling: the lines before it are transformed and written, then the
  // failure stops the program; a write that fails stops it at once.
  const bool threaded = readsAhead(engine_.threads());
  Pipeline pipeline({.slots = threaded ? kBlocks : 1, .threads = threaded});
  // While the first batch is read, the reading tells when the input proves
  // large enough for the engine's threads, so that they start meanwhile.
  const std::function<void()> tellLarge = [&] { pipeline.startEarly(); };
  std::exception_ptr failure;
  auto readBlock = [&](std::size_t n, int slot) {
    LineBlock& block = blocks_[slot];
    fill(input, block, threaded && n == 0 ? tellLarge : std::function<void()>{});
    failure = block.failure;
    return block.last || block.failure != nullptr;
  };
  long outside = 0;
  auto transformBlock = [&](std::size_t, int slot) {
    outside += transform(blocks_[slot], direction, debugStatistics, keys, state);
  };
  auto writeBlock = [&](std::size_t, int slot) {
    const LineBlock& block = blocks_[slot];
    const std::string_view text = block.text;
    for (std::size_t i = 0; i < block.lines(); ++i) write(text.substr(block.start[i], block.start[i + 1] - block.start[i]));
  };
  auto warm = [&] {
    engine_.pool().startThreads();
    makeRoomForDraws(batch_ + kMostLine);
  };
  pipeline.run(readBlock, transformBlock, writeBlock, warm);
  if (failure) std::rethrow_exception(failure);
  return outside;
}

}  // namespace qz
