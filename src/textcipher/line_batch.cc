#include "textcipher/line_batch.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

#include "platform/secure_zero.h"

namespace qz {

namespace {

constexpr int kPrintable = 95;
constexpr std::size_t kMostLine = 256;  // a line and the entry 0 of its table

// The substitution of a line's characters, c' = 32 + x % 95 with the
// truncating remainder, x = (c - 32) + r when encoding and (c - 32) + 190 - r
// when decoding (c from 1 to 255, r from 1 to 95): x is at most 412, so the
// remainder is x less 95 for each of 95, 190, 285 and 380 that x reaches, and
// a negative x (a control character) is its own remainder. Written without
// branches so that the compiler makes vector code of it.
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
__attribute__((target("avx2"))) void substituteAvx2(char* line, const std::uint8_t* draws, std::size_t length,
                                                    bool encode) {
  substitutePlain(line, draws, length, encode);
}
#endif

void substitute(char* line, const std::uint8_t* draws, std::size_t length, bool encode) {
#if defined(__x86_64__)
  if (hasAvx2()) return substituteAvx2(line, draws, length, encode);
#endif
  substitutePlain(line, draws, length, encode);
}

void pairSwap(char* line, const std::uint8_t* t, int half) {
  for (int i = 1; i <= half; ++i) std::swap(line[t[i] - 1], line[t[i + half] - 1]);
}

// out[n] = drawOf(states[n], range), for a range below 256; the compiler
// makes vector code of it, wider where the processor has AVX2.
inline void drawsOfPlain(const std::uint32_t* states, std::size_t n, std::uint64_t range, std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t y = std::uint64_t{states[i]} * range;
    out[i] = static_cast<std::uint8_t>(((y + 1 + (y >> 31)) >> 31) + 1);
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void drawsOfAvx2(const std::uint32_t* states, std::size_t n, std::uint64_t range,
                                                 std::uint8_t* out) {
  drawsOfPlain(states, n, range, out);
}
#endif

void drawsOf(const std::uint32_t* states, std::size_t n, std::uint64_t range, std::uint8_t* out) {
#if defined(__x86_64__)
  if (hasAvx2()) return drawsOfAvx2(states, n, range, out);
#endif
  drawsOfPlain(states, n, range, out);
}

// One line from its draws made ahead: the same steps as lineCipher. The
// line's table is left in `table` (entries 1..length). Returns whether the
// line, as it came, held a character outside the printable codes.
bool cipherLine(char* line, int length, const std::uint8_t* shuffle, const std::uint8_t* draws, bool encode,
                std::uint8_t* table, std::uint32_t* histogram) {
  unsigned outside = 0;
  for (int i = 0; i < length; ++i) outside |= static_cast<unsigned>(static_cast<unsigned char>(line[i]) - 32u) > 94u;
  for (int p = 1; p <= length; ++p) table[p] = static_cast<std::uint8_t>(p);
  for (int p = 1; p <= length; ++p) std::swap(table[p], table[shuffle[p - 1]]);
  const int half = length / 2;
  if (!encode) pairSwap(line, table, half);
  substitute(line, draws, static_cast<std::size_t>(length), encode);
  // Four tallies taken in turn, so that equal characters in a row do not
  // wait for one another's count.
  int i = 0;
  for (; i + 4 <= length; i += 4) {
    ++histogram[static_cast<unsigned char>(line[i])];
    ++histogram[256 + static_cast<unsigned char>(line[i + 1])];
    ++histogram[512 + static_cast<unsigned char>(line[i + 2])];
    ++histogram[768 + static_cast<unsigned char>(line[i + 3])];
  }
  for (; i < length; ++i) ++histogram[static_cast<unsigned char>(line[i])];
  if (encode) pairSwap(line, table, half);
  return outside != 0;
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

void LineBatch::fill(TextInput& input, LineBlock& block) {
  block.clear();
  block.text.reserve(batch_ + kMostLine);
  try {
    while (block.text.size() < batch_) {
      if (input.atEnd()) {
        block.last = true;
        return;
      }
      std::string line = input.readLine();
      block.text += line;
      block.start.push_back(static_cast<std::uint32_t>(block.text.size()));
      secureZero(line);
    }
  } catch (...) {
    block.failure = std::current_exception();
  }
}

long LineBatch::transform(LineBlock& block, Direction direction, bool debugStatistics, KeySet& keys,
                          LineCipherState& state) {
  const std::size_t lines = block.lines();
  const std::size_t characters = block.text.size();
  if (characters == 0) return 0;
  // Each line: its shuffle (range L), then its substitution (range 95, counted).
  runs_.clear();
  lineOfRuns_.clear();
  for (std::size_t i = 0; i < lines; ++i) {
    const std::uint64_t length = block.start[i + 1] - block.start[i];
    if (length == 0) continue;
    runs_.push_back({length, false});
    runs_.push_back({length, true});
    lineOfRuns_.push_back(static_cast<std::uint32_t>(i));
  }
  if (shuffles_.size() < characters) {
    shuffles_.resize(characters);
    draws_.resize(characters);
  }
  const std::vector<std::uint32_t>& start = block.start;
  auto sink = [&](const DrawPiece& piece) {
    const std::uint32_t i = lineOfRuns_[piece.run / 2];
    const std::uint64_t at = start[i] + piece.offset;
    if (piece.run % 2 == 0) {
      drawsOf(piece.state, piece.size, start[i + 1] - start[i], shuffles_.data() + at);
    } else {
      drawsOf(piece.state, piece.size, kPrintable, draws_.data() + at);
    }
  };
  engine_.draw(keys, runs_, &state.counts, sink);

  // The lines in parallel, in pieces of about equal characters; each line's
  // table replaces its shuffle draws, for the statistics.
  constexpr std::size_t kPieceCharacters = 1 << 13;
  const int workers = static_cast<int>(
      std::clamp<std::size_t>(characters / kPieceCharacters, 1, static_cast<std::size_t>(engine_.threads())));
  const std::size_t pieces = std::min<std::size_t>(std::max<std::size_t>(characters / kPieceCharacters, 1),
                                                   4 * static_cast<std::size_t>(workers));
  histograms_.assign(static_cast<std::size_t>(workers), {});
  outside_.assign(static_cast<std::size_t>(workers), 0);
  const bool encode = direction == Direction::Encode;
  auto job = [&](std::size_t piece, int w) {
    // The lines that start in this piece's characters.
    const auto from = static_cast<std::uint32_t>(characters * piece / pieces);
    const auto to = static_cast<std::uint32_t>(characters * (piece + 1) / pieces);
    auto first = static_cast<std::size_t>(std::lower_bound(start.begin(), start.end() - 1, from) - start.begin());
    const auto end = static_cast<std::size_t>(std::lower_bound(start.begin(), start.end() - 1, to) - start.begin());
    std::uint32_t histogram[4 * 256] = {};
    std::uint8_t table[kMostLine];
    long outside = 0;
    for (std::size_t i = first; i < (piece + 1 == pieces ? lines : end); ++i) {
      const int length = static_cast<int>(start[i + 1] - start[i]);
      if (length == 0) continue;
      std::uint8_t* shuffle = shuffles_.data() + start[i];
      outside += cipherLine(block.text.data() + start[i], length, shuffle, draws_.data() + start[i], encode, table,
                            histogram);
      if (debugStatistics) std::copy_n(table + 1, length, shuffle);
    }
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
  long outside = 0;
  auto writeAll = [&](const LineBlock& block) {
    const std::string_view text = block.text;
    for (std::size_t i = 0; i < block.lines(); ++i) write(text.substr(block.start[i], block.start[i + 1] - block.start[i]));
  };
  auto oneAfterAnother = [&] {
    LineBlock& block = blocks_[0];
    do {
      fill(input, block);
      outside += transform(block, direction, debugStatistics, keys, state);
      writeAll(block);
      if (block.failure) std::rethrow_exception(block.failure);
    } while (!block.last);
    return outside;
  };
  if (engine_.threads() < 2) return oneAfterAnother();

  // Three blocks go round: one thread reads into a free block, this thread
  // transforms a block read, another thread writes a block transformed. A
  // read that fails ends the reading: the lines before it are transformed
  // and written, then the failure stops the program; so does a write that
  // fails, at once.
  enum class Stage { Free, Read, Transformed };
  HelperThreads helpers;
  std::mutex& mutex = helpers.mutex;
  std::condition_variable& changed = helpers.changed;
  bool& stop = helpers.stop;
  Stage stage[3] = {Stage::Free, Stage::Free, Stage::Free};
  bool go = false, written = false;
  std::exception_ptr writeFailure;
  auto await = [&](std::unique_lock<std::mutex>& lock, int b, Stage s) {
    changed.wait(lock, [&] { return (go && stage[b] == s) || stop; });
    return !stop;
  };
  auto pass = [&](int b, Stage s) {
    {
      std::lock_guard lock(mutex);
      stage[b] = s;
    }
    changed.notify_all();
  };
  auto readLoop = [&] {
    for (int b = 0;; b = (b + 1) % 3) {
      {
        std::unique_lock lock(mutex);
        if (!await(lock, b, Stage::Free)) return;
      }
      fill(input, blocks_[b]);
      const bool done = blocks_[b].failure != nullptr || blocks_[b].last;
      pass(b, Stage::Read);
      if (done) return;
    }
  };
  auto writeLoop = [&] {
    for (int b = 0;; b = (b + 1) % 3) {
      {
        std::unique_lock lock(mutex);
        if (!await(lock, b, Stage::Transformed)) return;
      }
      const LineBlock& block = blocks_[b];
      try {
        writeAll(block);
      } catch (...) {
        std::lock_guard lock(mutex);
        writeFailure = std::current_exception();
        stop = true;
        changed.notify_all();
        return;
      }
      const bool done = block.failure != nullptr || block.last;
      {
        std::lock_guard lock(mutex);
        written = done;
      }
      pass(b, Stage::Free);
      if (done) return;
    }
  };
  const StoppedOnExit stopped(helpers);
  // Both threads wait for `go`, so that nothing is read unless both started.
  if (!helpers.start(readLoop) || !helpers.start(writeLoop)) {
    helpers.stopAll();  // no threads to be had
    return oneAfterAnother();
  }
  {
    std::lock_guard lock(mutex);
    go = true;
  }
  changed.notify_all();

  for (int b = 0;; b = (b + 1) % 3) {
    {
      std::unique_lock lock(mutex);
      if (!await(lock, b, Stage::Read)) break;
    }
    LineBlock& block = blocks_[b];
    outside += transform(block, direction, debugStatistics, keys, state);
    const bool done = block.failure != nullptr || block.last;
    pass(b, Stage::Transformed);
    if (done) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return written || stop; });
      if (!writeFailure && block.failure) std::rethrow_exception(block.failure);
      break;
    }
  }
  std::lock_guard lock(mutex);
  if (writeFailure) std::rethrow_exception(writeFailure);
  return outside;
}

}  // namespace qz
