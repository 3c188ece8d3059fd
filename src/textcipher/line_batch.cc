#include "textcipher/line_batch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <utility>

#include "parallel/pipeline.h"
#include "parallel/thread_plan.h"
#include "parallel/tuning.h"
#include "run/secure_zero.h"
#include "textcipher/line_core.h"

namespace qz {

namespace {

// Whether any of the n bytes of laid-out lines, line ends aside, lies
// outside the printable codes.
bool anyOutsideLines(const char* text, std::size_t n) {
  unsigned outside = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    outside |= (isPrintable(c) ? 0u : 1u) & (c != '\r') & (c != '\n');
  }
  return outside != 0;
}

// The room for a batch of n bytes and the line carried into it: at most one
// line for each byte, and one for each 255 characters; the text holds each
// line's CR LF too.
struct BatchRoom {
  std::size_t lines, text;
};
BatchRoom roomFor(std::size_t n) {
  const std::size_t characters = n + kMaxLine;
  const std::size_t lines = n + characters / kMaxLine + 2;
  return {lines, characters + 2 * lines};
}

}  // namespace

LineBatch::LineBatch(DrawEngine& engine, std::size_t batchCharacters, std::size_t pieceCharacters,
                     std::size_t batchLines)
    : engine_(engine),
      batch_(std::max<std::size_t>(batchCharacters, 1)),
      piece_(std::max<std::size_t>(pieceCharacters, 1)),
      batchLines_(std::max<std::size_t>(batchLines, 1)) {
  // A batch holds the line carried into it and its own bytes (or lines).
  const BatchRoom room = roomFor(batch_);
  linesRoom_ = room.lines;
  textRoom_ = room.text;
}

LineBatch::~LineBatch() { wipe(); }

void LineBatch::wipe() {
  for (LineBlock& b : blocks_) {
    b.bytes.wipe();
    b.text.wipe();
    b.start.wipe();
    b.read = 0;
    b.lines = 0;
  }
  shuffles_.wipe();
  draws_.wipe();
  secureZero(carried_);
  carry_ = {};
  secureZero(lineBytes_);
  secureZero(leftover_);
}

// Lines enough for two of the engine's threads: a batch that holds more is
// large enough for them. A character draws twice, for its line's shuffle and
// for its substitution.
namespace {
std::size_t firstPart(std::size_t batch, std::size_t perThread) {
  constexpr std::uint64_t kDrawsPerCharacter = 2;
  return std::min<std::size_t>(batch, leastWorkFor(2, perThread) / kDrawsPerCharacter);
}
}  // namespace

void LineBatch::fill(TextInput& input, LineBlock& block, const std::function<void()>& large) {
  block.read = 0;
  block.lines = 0;
  block.last = false;
  block.failure = nullptr;
  if (linesOnly_) return fillLines(input, block, large);
  block.cut = false;
  block.bytes.reserve(batch_ + kCutSlack);
  char* const bytes = block.bytes.data();
  std::memcpy(bytes, leftover_.data(), leftover_.size());
  block.read = leftover_.size();
  secureZero(leftover_);
  block.last = inputEnded_;
  auto readUpTo = [&](std::size_t most) {
    while (!block.last && block.read < most) {
      const std::size_t n = input.readBytes(std::span<char>(bytes + block.read, most - block.read)).value_or(0);
      if (n == 0) {
        block.last = true;
      } else {
        block.read += n;
      }
    }
  };
  try {
    if (large) {
      readUpTo(firstPart(batch_, engine_.tuning().perThread));
      if (!block.last) {
        if (block.read < batch_) readUpTo(block.read + 1);
        if (!block.last) large();
      }
    }
    readUpTo(batch_);
  } catch (...) {
    block.failure = std::current_exception();
  }
  block.bytes.used(block.read);
  inputEnded_ = block.last;
  if (block.failure == nullptr) {
    if (const std::size_t end = afterLineEnds(bytes, block.read, batchLines_); end < block.read) {
      leftover_.assign(bytes + end, block.read - end);
      block.read = end;
      block.last = false;
    }
  }
  summarizeStretches(block);
}

// On the thread that reads, beside the transformation of the block before:
// what each stretch does to the cutting, so that the threads that cut them
// know at once where each starts.
void LineBatch::summarizeStretches(LineBlock& block) {
  const std::size_t n = block.read;
  const int workers = engine_.threadPlan().threadsFor(n, piece_);
  block.cutters = workers;
  block.stretches =
      workers < 2 ? 1 : std::min<std::size_t>(n / piece_, kTextPiecesPerThread * static_cast<std::size_t>(workers));
  if (block.stretches <= 1) return;
  block.summaries.resize(block.stretches);
  const char* const bytes = block.bytes.data();
  for (std::size_t t = 0; t < block.stretches; ++t) {
    const std::size_t from = n * t / block.stretches, to = n * (t + 1) / block.stretches;
    block.summaries[t] = summarize(bytes + from, to - from, engine_.kernels());
  }
}

// Lines as the input gives them, laid out at once.
void LineBatch::fillLines(TextInput& input, LineBlock& block, const std::function<void()>& large) {
  block.cut = true;
  block.text.reserve(textRoom_);
  block.start.reserve(linesRoom_ + 1);
  char* const text = block.text.data();
  std::uint32_t* const start = block.start.data();
  start[0] = 0;
  std::size_t characters = 0, at = 0;
  const std::size_t first = large ? firstPart(batch_, engine_.tuning().perThread) : batch_;
  bool told = !large;
  try {
    while (characters < batch_ && block.lines + 1 < linesRoom_) {
      if (!told && characters >= first) {
        told = true;
        if (!input.atEnd()) large();
      }
      if (input.atEnd()) break;
      secureZero(lineBytes_);  // the buffer that the next line's replaces is freed
      lineBytes_ = input.readLine();
      std::memcpy(text + at, lineBytes_.data(), lineBytes_.size());
      at += lineBytes_.size();
      characters += lineBytes_.size();
      text[at++] = '\r';
      text[at++] = '\n';
      start[++block.lines] = static_cast<std::uint32_t>(at);
      block.text.used(at);
    }
    block.last = input.atEnd();
  } catch (...) {
    block.failure = std::current_exception();
  }
  secureZero(lineBytes_);
  block.start.used(block.lines + 1);
}

void LineBatch::cutLines(LineBlock& block) {
  if (block.cut) return;
  const std::size_t n = block.read;
  const BatchRoom room = roomFor(n);
  block.text.reserve(room.text);
  block.start.reserve(room.lines + 1);
  char* const text = block.text.data();
  std::uint32_t* const start = block.start.data();
  const char* const bytes = block.bytes.data();
  start[0] = 0;
  std::memcpy(text, carried_, carry_.partial);
  CutState s = carry_;
  s.characters = carry_.partial;
  s.lines = 0;
  const std::size_t stretches = block.stretches;
  if (stretches <= 1) {
    cut(bytes, n, s, text, start, engine_.kernels());
  } else {
    // Where the cutting stands at the start of each stretch (a prefix of
    // their summaries), then each stretch cut from there.
    states_.resize(stretches + 1);
    auto from = [&](std::size_t t) { return n * t / stretches; };
    states_[0] = s;
    for (std::size_t t = 0; t < stretches; ++t) states_[t + 1] = after(states_[t], block.summaries[t]);
    auto cutOne = [&](std::size_t t, int) {
      CutState here = states_[t];
      cut(bytes + from(t), from(t + 1) - from(t), here, text, start, engine_.kernels());
    };
    engine_.pool().run(block.cutters, stretches, cutOne);
    s = states_[stretches];
  }
  if (block.last && block.failure == nullptr) {
    endLine(s, text, start);
    carry_ = {};
  } else {
    // The line in hand goes on in the next block (a read that failed has
    // cut it short, and it is not delivered).
    const std::size_t at = static_cast<std::size_t>(s.at());
    std::memcpy(carried_, text + at - s.partial, s.partial);
    carry_ = CutState{.partial = s.partial, .begun = s.begun, .afterCR = s.afterCR};
  }
  block.lines = static_cast<std::size_t>(s.lines);
  block.text.used(static_cast<std::size_t>(s.at()));
  block.start.used(block.lines + 1);
}

long LineBatch::transform(LineBlock& block, Direction direction, DebugStatistics debug, KeySet& keys,
                          LineCipherState& state) {
  cutLines(block);
  if (block.lines == 0) return 0;
  const std::size_t size = block.size();
  shuffles_.reserve(textRoom_);
  draws_.reserve(textRoom_);
  shuffles_.used(size);
  draws_.used(size);
  drawLines(engine_, keys, block.start.data(), block.lines, shuffles_.data(), draws_.data(), &state.counts);
  const long outside = transformLines(block, direction, debug, state);
  if (debug == DebugStatistics::Kept) countCoincidences(block, state);
  return outside;
}

// The lines in parallel, in pieces of about equal size: each piece the lines
// that start in it.
long LineBatch::transformLines(LineBlock& block, Direction direction, DebugStatistics debug,
                               LineCipherState& state) {
  const std::size_t size = block.size();
  const std::uint32_t* const start = block.start.data();
  const std::size_t lines = block.lines;
  const int workers = engine_.threadPlan().threadsFor(size, piece_);
  const std::size_t pieces = std::min<std::size_t>(std::max<std::size_t>(size / piece_, 1),
                                                   kTextPiecesPerThread * static_cast<std::size_t>(workers));
  histograms_.assign(static_cast<std::size_t>(workers), {});
  outside_.assign(static_cast<std::size_t>(workers), 0);
  auto lineAt = [&](std::size_t at) {
    return static_cast<std::size_t>(std::lower_bound(start, start + lines, static_cast<std::uint32_t>(at)) - start);
  };
  auto job = [&](std::size_t piece, int w) {
    const std::size_t first = lineAt(size * piece / pieces);
    const std::size_t end = piece + 1 == pieces ? lines : lineAt(size * (piece + 1) / pieces);
    if (first >= end) return;
    const auto worker = static_cast<std::size_t>(w);
    outside_[worker] += transformPiece(block, first, end, direction, debug, histograms_[worker]);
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

// The lines as read that hold characters outside the printable codes are
// counted, then the lines go through the line cipher.
long LineBatch::transformPiece(LineBlock& block, std::size_t first, std::size_t end, Direction direction,
                               DebugStatistics debug, std::array<std::uint64_t, 256>& counts) {
  const std::uint32_t* const start = block.start.data();
  char* const text = block.text.data();
  const std::size_t begin = start[first], size = start[end] - start[first];
  // A line cut here never holds a CR or LF, so only the line ends are bytes
  // outside the printable codes otherwise (a line given whole by the input
  // may hold them).
  long outside = 0;
  if (block.cut || anyOutsideLines(text + begin, size)) {
    for (std::size_t i = first; i < end; ++i) {
      outside += anyOutside(text + start[i], start[i + 1] - start[i] - 2) ? 1 : 0;
    }
  }
  cipherLines(text, start, first, end, shuffles_.data(), draws_.data(), direction, debug, engine_.kernels(),
              counts);
  return outside;
}

// The coincidences compare each line's table with the previous line's:
// kept in line order, with the same additions as one line at a time.
void LineBatch::countCoincidences(const LineBlock& block, LineCipherState& state) const {
  const std::uint32_t* const start = block.start.data();
  for (std::size_t i = 0; i < block.lines; ++i) {
    const int length = static_cast<int>(start[i + 1] - start[i] - 2);
    qz::countCoincidences(shuffles_.data() + start[i], length, state.previous, state.debug);
  }
}

long LineBatch::run(TextInput& input, Direction direction, DebugStatistics debug, KeySet& keys,
                    LineCipherState& state, const std::function<void(std::string_view)>& write) {
  return run(input, direction, debug, keys, state, [&](std::string_view text, std::span<const std::uint32_t> start) {
    for (std::size_t i = 0; i + 1 < start.size(); ++i) write(text.substr(start[i], start[i + 1] - 2 - start[i]));
  });
}

long LineBatch::run(TextInput& input, Direction direction, DebugStatistics debug, KeySet& keys, LineCipherState& state,
                    const WriteLines& write) {
  // The blocks go round: one thread reads bytes into a free block, this
  // thread cuts a block read into lines and transforms them, another thread
  // writes a block transformed; the block more than those three lets the
  // reading run a batch ahead. A read that fails ends the block it was
  // filling: the lines before it are transformed and written, then the
  // failure stops the program; a write that fails stops it at once.
  linesOnly_ = !input.readBytes(std::span<char>()).has_value();
  carry_ = {};
  secureZero(leftover_);
  inputEnded_ = false;
  // A file that one batch holds is read, transformed and written on this
  // thread alone: no thread is started for it.
  const std::optional<std::uint64_t> bytes = linesOnly_ ? std::nullopt : input.size();
  const bool threaded =
      engine_.threadPlan().readsAhead(bytes ? recordsFor(*bytes + 1, batch_) : kUnknownBuffers);
  // This thread reads the first block: an input that it holds whole starts
  // no thread, even where its size is not known ahead.
  Pipeline pipeline({.slots = threaded ? kBlocks : 1, .threads = threaded, .firstOnCaller = true}, engine_.signals());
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
    if (block.lines == 0) return;
    write(std::string_view(block.text.data(), block.size()),
          std::span<const std::uint32_t>(block.start.data(), block.lines + 1));
  };
  auto warm = [&] { engine_.pool().startThreads(); };
  pipeline.run(readBlock, transformBlock, writeBlock, warm);
  if (failure) std::rethrow_exception(failure);
  return outside;
}

}  // namespace qz
