#include "textcipher/line_batch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <utility>

#include "kernels/kernels.h"
#include "parallel/pipeline.h"
#include "parallel/thread_plan.h"
#include "parallel/tuning.h"
#include "platform/secure_zero.h"

namespace qz {

namespace {

constexpr int kPrintable = 95;
constexpr std::size_t kMostLine = 256;  // a line and the entry 0 of its table

// The pair swap with the line's table entries 1..2*half at t[0..2*half).
void pairSwap(char* line, const std::uint8_t* t, int half) {
  for (int i = 0; i < half; ++i) std::swap(line[t[i] - 1], line[t[i + half] - 1]);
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

long LineBatch::transform(LineBlock& block, Direction direction, DebugStatistics debug, KeySet& keys,
                          LineCipherState& state) {
  if (block.text.empty()) return 0;
  drawFor(block, keys, state);
  const long outside = transformLines(block, direction, debug, state);
  if (debug == DebugStatistics::Kept) countCoincidences(block, state);
  return outside;
}

// Each character's shuffle draw (range: its line's length) and substitution
// draw; each line's table is made from its shuffle draws later.
void LineBatch::drawFor(const LineBlock& block, KeySet& keys, LineCipherState& state) {
  makeRoomForDraws(block.text.size());
  const std::vector<std::uint32_t>& start = block.start;
  const Kernels& k = kernels();
  auto sink = [&](const DrawPiece& piece) {
    const std::uint32_t i = block.lineOfRuns[piece.run / 2];
    const std::uint64_t at = start[i] + piece.offset;
    if (piece.run % 2 == 0) {
      k.drawsOf(piece.state, piece.size, start[i + 1] - start[i], shuffles_.data() + at);
    } else {
      k.drawsOf(piece.state, piece.size, kPrintable, draws_.data() + at);
    }
  };
  engine_.draw(keys, block.plan, &state.counts, sink);
}

// The lines in parallel, in pieces of about equal characters: each piece
// the lines that start in its characters.
long LineBatch::transformLines(LineBlock& block, Direction direction, DebugStatistics debug,
                               LineCipherState& state) {
  const std::size_t characters = block.text.size();
  const std::vector<std::uint32_t>& start = block.start;
  const int workers = threadsFor(characters, kTextPieceCharacters, engine_.threads());
  const std::size_t pieces = std::min<std::size_t>(std::max<std::size_t>(characters / kTextPieceCharacters, 1),
                                                   kTextPiecesPerThread * static_cast<std::size_t>(workers));
  histograms_.assign(static_cast<std::size_t>(workers), {});
  outside_.assign(static_cast<std::size_t>(workers), 0);
  auto lineAt = [&](std::size_t character) {
    return static_cast<std::size_t>(std::lower_bound(start.begin(), start.end() - 1, character) - start.begin());
  };
  auto job = [&](std::size_t piece, int w) {
    const std::size_t first = lineAt(characters * piece / pieces);
    const std::size_t end = piece + 1 == pieces ? block.lines() : lineAt(characters * (piece + 1) / pieces);
    if (first >= end) return;
    const auto worker = static_cast<std::size_t>(w);
    outside_[worker] += transformPiece(block, first, end, direction == Direction::Encode, debug, histograms_[worker]);
  };
  engine_.pool().run(workers, pieces, job);
  for (const auto& histogram : histograms_) {
    for (std::size_t v = 0; v < 256; ++v) {
      if (histogram[v] != 0) addCount(state.counts.output[v], histogram[v]);
    }
  }
  long outside = 0;
  for (const long n : outside_) outside += n;
  return outside;
}

// Decoding exchanges the pairs before the substitution, encoding after; the
// substitution and the counts of its output go over all the piece's
// characters at once. With debugging statistics each line's table replaces
// its shuffle draws, for the coincidences.
long LineBatch::transformPiece(LineBlock& block, std::size_t first, std::size_t end, bool encode,
                               DebugStatistics debug, std::array<std::uint64_t, 256>& counts) {
  const std::vector<std::uint32_t>& start = block.start;
  char* const text = block.text.data();
  const std::size_t begin = start[first], size = start[end] - start[first];
  // The lines as read, with characters outside the printable codes.
  long outside = 0;
  if (anyOutside(text + begin, size)) {
    for (std::size_t i = first; i < end; ++i) outside += anyOutside(text + start[i], start[i + 1] - start[i]) ? 1 : 0;
  }
  std::uint8_t table[kMostLine];
  auto transpose = [&] {
    for (std::size_t i = first; i < end; ++i) {
      const int length = static_cast<int>(start[i + 1] - start[i]);
      if (length == 0) continue;
      std::uint8_t* shuffle = shuffles_.data() + start[i];
      shuffleTable(table, shuffle, length);
      pairSwap(text + start[i], table + 1, length / 2);
      if (debug == DebugStatistics::Kept) std::copy_n(table + 1, length, shuffle);
    }
  };
  if (!encode) transpose();
  kernels().substitute(text + begin, draws_.data() + begin, size, encode);
  std::uint32_t histogram[4 * 256] = {};
  countCharacters(text + begin, size, histogram);
  if (encode) transpose();
  for (std::size_t v = 0; v < 256; ++v) counts[v] += histogram[v] + histogram[256 + v] + histogram[512 + v] + histogram[768 + v];
  secureZero(table, sizeof table);
  return outside;
}

// The coincidences compare each line's table with the previous line's:
// kept in line order, with the same additions as one line at a time.
void LineBatch::countCoincidences(const LineBlock& block, LineCipherState& state) const {
  const std::vector<std::uint32_t>& start = block.start;
  DebugCounters& d = state.debug;
  for (std::size_t i = 0; i < block.lines(); ++i) {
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

long LineBatch::run(TextInput& input, Direction direction, DebugStatistics debug, KeySet& keys, LineCipherState& state,
                    const std::function<void(std::string_view)>& write) {
  // The blocks go round: one thread reads into a free block and lays out
  // its plan of draws, this thread transforms a block read, another thread
  // writes a block transformed; the block more than those three lets the
  // reading run a batch ahead. A read that fails ends the block it was
  // filling: the lines before it are transformed and written, then the
  // failure stops the program; a write that fails stops it at once.
  const bool threaded = readsAhead(engine_.threads());
  // This thread reads the first block: an input that it holds whole starts
  // no thread.
  Pipeline pipeline({.slots = threaded ? kBlocks : 1, .threads = threaded, .firstOnCaller = true});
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
    outside += transform(blocks_[slot], direction, debug, keys, state);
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
