// The batched line pipeline against lineCipher one line after another: the
// lines written, the key set, the use counts, the output counts, the
// debugging counters and the previous table, for 1, 2, 3 and 7 threads,
// batches of a few characters and of the real size, both directions, with
// and without debugging statistics; and a read that fails.

#include "textcipher/line_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/line_reader.h"
#include "platform/line_rules.h"
#include "posix/process_signals.h"
#include "run/error_stop.h"
#include "support/bytes_text_input.h"
#include "support/process_probes.h"
#include "support/sample_keys.h"

namespace qz {
namespace {

using testing::processThreads;
using testing::sampleKeys;

// The ending signals, held back by the threads started here as by those of
// a program.
ProcessSignals endingSignals;

// Lines from memory; a read past `failAt` lines fails.
class MemoryTextInput final : public TextInput {
 public:
  explicit MemoryTextInput(std::vector<std::string> lines, std::size_t failAt = SIZE_MAX)
      : lines_(std::move(lines)), failAt_(failAt) {}
  bool atEnd() override { return next_ >= lines_.size(); }
  std::string readLine() override {
    if (next_ == failAt_) throw ErrorStop("Device I/O error");
    if (atEnd()) throw ErrorStop("Input past end");
    return lines_[next_++];
  }
  void close() override {}

 private:
  std::vector<std::string> lines_;
  std::size_t failAt_;
  std::size_t next_ = 0;
};

// Lines of every length from 0 to 255 and more, printable mostly, with
// tabs, control characters and bytes above 126 here and there.
std::vector<std::string> sampleLines(std::size_t count, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> lines;
  for (std::size_t n = 0; n < count; ++n) {
    const std::size_t length = n < 257 ? n % 256 : (rng() % 4 == 0 ? 0 : rng() % 256);
    std::string line(length, ' ');
    for (auto& c : line) {
      const auto kind = rng() % 50;
      c = static_cast<char>(kind == 0 ? 1 + rng() % 31 : kind == 1 ? 127 + rng() % 129 : 32 + rng() % 95);
    }
    lines.push_back(line);
  }
  return lines;
}

// The lines the pipeline counts, as read: those holding a character
// outside the printable codes 32 to 126.
bool holdsUnprintable(std::string_view line) {
  for (const char c : line) {
    if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) return true;
  }
  return false;
}

struct Outcome {
  std::vector<std::string> lines;
  long marked = 0;
  KeySet keys;
  LineCipherState state;
};

Outcome oneAtATime(const std::vector<std::string>& lines, Direction direction, bool debug) {
  Outcome o;
  o.keys = sampleKeys();
  for (std::string line : lines) {
    o.marked += holdsUnprintable(line) ? 1 : 0;
    lineCipher(line, direction, DebugStatistics{debug}, o.keys, o.state);
    o.lines.push_back(line);
  }
  return o;
}

Outcome batched(const std::vector<std::string>& lines, Direction direction, bool debug, DrawEngine& engine,
                std::size_t batch) {
  Outcome o;
  o.keys = sampleKeys();
  MemoryTextInput input(lines);
  LineBatch pipeline(engine, batch);
  o.marked = pipeline.run(input, direction, DebugStatistics{debug}, o.keys, o.state,
                          [&](std::string_view line) { o.lines.emplace_back(line); });
  return o;
}

void expectSame(const Outcome& want, const Outcome& got) {
  ASSERT_EQ(got.lines.size(), want.lines.size());
  for (std::size_t i = 0; i < want.lines.size(); ++i) ASSERT_EQ(got.lines[i], want.lines[i]) << "line " << i;
  EXPECT_EQ(got.marked, want.marked);
  EXPECT_EQ(got.keys.a, want.keys.a);
  EXPECT_EQ(got.keys.b, want.keys.b);
  EXPECT_EQ(got.keys.c, want.keys.c);
  EXPECT_EQ(got.state.counts.b, want.state.counts.b);
  EXPECT_EQ(got.state.counts.c, want.state.counts.c);
  EXPECT_EQ(got.state.counts.output, want.state.counts.output);
  EXPECT_EQ(got.state.debug.transpositions, want.state.debug.transpositions);
  EXPECT_EQ(got.state.debug.coincidencesT1, want.state.debug.coincidencesT1);
  EXPECT_EQ(got.state.debug.coincidencesT2, want.state.debug.coincidencesT2);
  EXPECT_EQ(got.state.previous, want.state.previous);
}

// Runs the pipeline over an input whose read fails: the failure comes back as
// its error stop, and what was written before it is `lines` one at a time.
void expectReadFailsAfter(LineBatch& pipeline, TextInput& input, const std::vector<std::string>& lines) {
  Outcome got;
  got.keys = sampleKeys();
  try {
    pipeline.run(input, Direction::Encode, DebugStatistics::Off, got.keys, got.state,
                 [&](std::string_view line) { got.lines.emplace_back(line); });
    FAIL() << "no error stop";
  } catch (const ErrorStop& stop) {
    EXPECT_STREQ(stop.what(), "Device I/O error");
  }
  Outcome want = oneAtATime(lines, Direction::Encode, false);
  want.marked = 0;  // an error stop returns no count
  expectSame(want, got);
}

struct BatchCase {
  int threads;
  bool smallRounds;      // engine rounds of 1,000 draws, at least 40 a thread
  std::size_t batch;     // characters per batch
};

void PrintTo(const BatchCase& c, std::ostream* os) {
  *os << c.threads << " threads, " << (c.smallRounds ? "small" : "real") << " rounds, batches of " << c.batch;
}

class LineBatchMatches : public ::testing::TestWithParam<BatchCase> {};

TEST_P(LineBatchMatches, OneLineAfterAnother) {
  const BatchCase c = GetParam();
  DrawEngine engine = c.smallRounds
                          ? DrawEngine(c.threads, endingSignals, DrawEngine::Tuning{.piece = 32, .batch = 1000, .perThread = 40})
                          : DrawEngine(c.threads, endingSignals);
  const std::vector<std::string> plain = sampleLines(1200, 3);
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debugging statistics" : "no statistics");
    const Outcome encoded = oneAtATime(plain, Direction::Encode, debug);
    expectSame(encoded, batched(plain, Direction::Encode, debug, engine, c.batch));
    expectSame(oneAtATime(encoded.lines, Direction::Decode, debug),
               batched(encoded.lines, Direction::Decode, debug, engine, c.batch));
  }
  // Nothing at all, and empty lines only.
  for (const auto& lines : {std::vector<std::string>{}, std::vector<std::string>(5)}) {
    expectSame(oneAtATime(lines, Direction::Encode, true), batched(lines, Direction::Encode, true, engine, c.batch));
  }
}

std::string batchCaseName(const ::testing::TestParamInfo<BatchCase>& info) {
  return "Threads" + std::to_string(info.param.threads) + (info.param.smallRounds ? "SmallRounds" : "") +
         "Batch" + std::to_string(info.param.batch);
}

INSTANTIATE_TEST_SUITE_P(Counts, LineBatchMatches,
                         ::testing::Values(BatchCase{1, false, LineBatch::kBatchCharacters},
                                           BatchCase{1, true, 300}, BatchCase{2, true, 1},
                                           BatchCase{3, true, 255}, BatchCase{7, true, 4096},
                                           BatchCase{7, false, LineBatch::kBatchCharacters},
                                           BatchCase{3, false, 20000}),
                         batchCaseName);

// Lines of one length, so that the runs of draws (a line's shuffle, then its
// substitution) end exactly at the edges of the engine's pieces, one-thread
// blocks and rounds, or just before or after them; 1, 2, 3 and 7 threads.
TEST(LineBatch, RunsAtTheEdgesOfPiecesBlocksAndRounds) {
  struct Shape {
    std::size_t piece, block, batch, perThread;
  };
  for (const Shape shape : {Shape{4, 5, 64, 8}, Shape{32, 64, 128, 16}, Shape{7, 11, 50, 4}}) {
    for (const std::size_t length : {1u, 2u, 3u, 16u, 31u, 32u, 33u, 255u}) {
      std::vector<std::string> lines = sampleLines(120, static_cast<std::uint32_t>(length));
      for (std::size_t i = 0; i < lines.size(); ++i) lines[i].resize(i % 9 == 4 ? 0 : length, 'q');
      const Outcome want = oneAtATime(lines, Direction::Encode, true);
      for (const int threads : {1, 2, 3, 7}) {
        SCOPED_TRACE("piece " + std::to_string(shape.piece) + ", block " + std::to_string(shape.block) +
                     ", lines of " + std::to_string(length) + ", " + std::to_string(threads) + " threads");
        DrawEngine engine(threads, endingSignals, DrawEngine::Tuning{.piece = shape.piece, .batch = shape.batch,
                                                      .perThread = shape.perThread, .block = shape.block});
        for (const std::size_t batch : {length, 3 * length, std::size_t{1000}}) {
          expectSame(want, batched(lines, Direction::Encode, true, engine, batch));
        }
      }
    }
  }
}

// The draws of a batch come in rounds of 64 on the threads and the last few
// (fewer than two threads' worth) on one thread: here the second line's
// shuffle starts in the round and ends on the one-thread path (30 + 30 + 4
// draws, then 3 + 7).
TEST(LineBatch, AShuffleBegunInARoundEndsOnOneThread) {
  const std::vector<std::string> lines = {std::string(30, 'a'), "bcdefgh", std::string(30, 'i'), "jklmnop"};
  const Outcome want = oneAtATime(lines, Direction::Encode, true);
  for (const int threads : {2, 3, 7}) {
    DrawEngine engine(threads, endingSignals, DrawEngine::Tuning{.piece = 16, .batch = 64, .perThread = 8, .block = 16});
    expectSame(want, batched(lines, Direction::Encode, true, engine, 37));
  }
}

// A text file's bytes as the program reads them: a line or more read by
// the line reader (as a file header is), then the bytes that follow, cut
// by the batch itself; a read past `failAt` bytes fails.
using StreamTextInput = testing::BytesTextInput;

// Line ends of every kind, NULs (between CR and LF too) and lines of 255
// characters and longer.
std::string sampleBytes(std::uint32_t seed, int lines) {
  std::mt19937 rng(seed);
  std::string bytes;
  for (int n = 0; n < lines; ++n) {
    const auto kind = rng() % 12;
    const std::size_t length = kind == 0 ? 255 + rng() % 300 : kind == 4 ? 255 : kind == 5 ? 510 : rng() % 90;
    bytes += std::string(length, static_cast<char>(32 + rng() % 95));
    using namespace std::string_literals;
    bytes += kind == 1 ? "\n"s : kind == 2 ? "\r"s : kind == 3 ? "\0"s : kind == 6 ? "\r\0\n"s : kind == 7 ? "\n\n"s : "\r\n"s;
  }
  return bytes;
}

// The lines cut from a file's bytes, on several threads in stretches of a
// few bytes, in batches that end anywhere in a line or between CR and LF
// (or after a few line ends, the bytes after them kept for the next),
// against the same bytes read one line at a time; the first lines read by
// the line reader before (as a header is).
TEST(LineBatch, LinesCutFromTheFileAsReadOneAtATime) {
  struct Shape {
    std::size_t batch, piece, lines = LineBatch::kBatchLines;  // lines: line ends per batch at most
  };
  for (const std::size_t header : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    // Batches of one byte on a shorter file.
    const std::string bytes = sampleBytes(13 + static_cast<std::uint32_t>(header), header == 1 ? 200 : 1500);
    std::vector<std::string> lines;
    {
      StreamTextInput input(bytes, 1 << 16);
      while (!input.atEnd()) lines.push_back(input.readLine());
    }
    const std::vector<std::string> body(lines.begin() + static_cast<std::ptrdiff_t>(header), lines.end());
    const Outcome want = oneAtATime(body, Direction::Encode, true);
    for (const int threads : header == 0 ? std::vector<int>{1, 2, 3, 7} : std::vector<int>{3}) {
      for (const Shape shape : {Shape{header == 1 ? 1u : 254u, 1}, Shape{700, 37}, Shape{5000, 1}, Shape{5000, 37, 1},
                                Shape{LineBatch::kBatchCharacters, 100, 7},
                                Shape{LineBatch::kBatchCharacters, 1000},
                                Shape{LineBatch::kBatchCharacters, LineBatch::kPieceCharacters}}) {
        const std::size_t batch = shape.batch, piece = shape.piece;
        SCOPED_TRACE("at most " + std::to_string(shape.lines) + " line ends a batch");
        {
          SCOPED_TRACE(std::to_string(threads) + " threads, batches of " + std::to_string(batch) + ", pieces of " +
                       std::to_string(piece) + ", " + std::to_string(header) + " lines read before");
          DrawEngine engine(threads, endingSignals, DrawEngine::Tuning{.piece = 32, .batch = 1000, .perThread = 40, .block = 50});
          for (const std::size_t buffer : {std::size_t{100}, std::size_t{1} << 16}) {
            Outcome got;
            got.keys = sampleKeys();
            StreamTextInput input(bytes, buffer);
            for (std::size_t i = 0; i < header; ++i) input.readLine();
            LineBatch pipeline(engine, batch, piece, shape.lines);
            got.marked = pipeline.run(input, Direction::Encode, DebugStatistics::Kept, got.keys, got.state,
                                      [&](std::string_view line) { got.lines.emplace_back(line); });
            expectSame(want, got);
          }
        }
      }
    }
  }
}

// A read of the file's bytes that fails: the lines before it are written,
// not the line it cut short, then the failure goes to the caller.
TEST(LineBatch, AFailedReadOfBytesStopsAfterTheWholeLinesBeforeIt) {
  const std::string bytes = sampleBytes(21, 800);
  for (const std::size_t failAt : {std::size_t{0}, std::size_t{5000}, bytes.size() / 2}) {
    // The lines of the bytes before the failure, less the last when the
    // failure cut it short: when no line end follows it and it is not a
    // whole piece of 255.
    const std::string before = bytes.substr(0, failAt);
    std::vector<std::string> lines = testing::wholeStreamLines(before);
    const std::size_t lastByte = before.find_last_not_of('\0');
    if (lastByte != std::string::npos && before[lastByte] != '\r' && before[lastByte] != '\n' &&
        lines.back().size() < kMaxLine) {
      lines.pop_back();
    }
    for (const int threads : {1, 2, 7}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, failing at " + std::to_string(failAt));
      DrawEngine engine(threads, endingSignals, DrawEngine::Tuning{.piece = 32, .batch = 1000, .perThread = 40});
      StreamTextInput input(bytes, 1000, failAt);
      LineBatch pipeline(engine, 3000, 100);
      expectReadFailsAfter(pipeline, input, lines);
    }
  }
}

// A read that fails: the lines before it are written, in order, then the
// failure goes to the caller, and the reading thread has stopped.
TEST(LineBatch, AFailedReadStopsAfterTheLinesBeforeIt) {
  const std::vector<std::string> plain = sampleLines(900, 9);
  for (const int threads : {1, 2, 7}) {
    DrawEngine engine(threads, endingSignals, DrawEngine::Tuning{.piece = 32, .batch = 1000, .perThread = 40});
    MemoryTextInput input(plain, 700);
    LineBatch pipeline(engine, 2000);
    expectReadFailsAfter(pipeline, input, std::vector<std::string>(plain.begin(), plain.begin() + 700));
  }
}

// A write that fails stops the run at once, on any thread count. Many times
// over: the reading thread, woken by the stop, must still find everything it
// waits on (the sanitizer build sees it otherwise).
TEST(LineBatch, AFailedWriteStopsTheRun) {
  const std::vector<std::string> plain = sampleLines(3000, 4);
  for (int repeat = 0; repeat < 32; ++repeat) {
    const int threads = 1 + repeat % 4 * 2;  // 1, 3, 5, 7
    DrawEngine engine(threads, endingSignals, DrawEngine::Tuning{.piece = 32, .batch = 1000, .perThread = 40});
    KeySet keys = sampleKeys();
    LineCipherState state;
    MemoryTextInput input(plain);
    LineBatch pipeline(engine, 1000);
    std::size_t written = 0;
    EXPECT_THROW(pipeline.run(input, Direction::Encode, DebugStatistics::Off, keys, state,
                              [&](std::string_view) {
                                if (++written == 50) throw ErrorStop("Disk full");
                              }),
                 ErrorStop);
    EXPECT_EQ(written, 50u);
  }
}

// The engine's threads start only for an input that needs them: not for a
// few lines, and while the first batch is read for a large one. A few lines
// start no thread at all: they are written from the calling thread. The
// lines come out the same either way.
TEST(LineBatch, TheEngineThreadsStartOnlyForALargeInput) {
  for (const std::size_t count : {std::size_t{20}, std::size_t{3000}}) {
    SCOPED_TRACE(count);
    const std::vector<std::string> plain = sampleLines(count, 5);
    DrawEngine engine(4, endingSignals, DrawEngine::Tuning{.piece = 32, .batch = 100000, .perThread = 4096});
    KeySet keys = sampleKeys();
    LineCipherState state;
    MemoryTextInput input(plain);
    LineBatch pipeline(engine);
    std::vector<std::string> got;
    const std::thread::id caller = std::this_thread::get_id();
    bool writtenElsewhere = false;
    pipeline.run(input, Direction::Encode, DebugStatistics::Off, keys, state, [&](std::string_view line) {
      got.emplace_back(line);
      writtenElsewhere = writtenElsewhere || std::this_thread::get_id() != caller;
    });
    EXPECT_EQ(engine.pool().started(), count > 20);
    EXPECT_EQ(writtenElsewhere, count > 20);
    KeySet reference = sampleKeys();
    LineCipherState referenceState;
    for (std::size_t i = 0; i < plain.size(); ++i) {
      std::string line = plain[i];
      lineCipher(line, Direction::Encode, DebugStatistics::Off, reference, referenceState);
      ASSERT_EQ(got.at(i), line) << "line " << i;
    }
    EXPECT_EQ(keys.b, reference.b);
  }
}

// A file that one batch holds starts no thread at all, neither the
// engine's nor a reading or writing one; a larger one reads and writes on
// threads of their own while this one transforms.
TEST(LineBatch, AFileOfOneBatchStartsNoThread) {
  for (const std::size_t lines : {std::size_t{40}, std::size_t{4000}}) {
    SCOPED_TRACE(std::to_string(lines) + " lines");
    const std::string bytes = sampleBytes(5, static_cast<int>(lines));
    DrawEngine engine(4, endingSignals);
    KeySet keys = sampleKeys();
    LineCipherState state;
    StreamTextInput input(bytes, 1 << 16);
    LineBatch pipeline(engine, 20000);
    const int before = processThreads();
    int most = before;
    pipeline.run(input, Direction::Encode, DebugStatistics::Off, keys, state,
                 [&](std::string_view) { most = std::max(most, processThreads()); });
    if (bytes.size() < 20000) {
      EXPECT_EQ(most, before);
    } else {
      EXPECT_GT(most, before);
    }
  }
}

}  // namespace
}  // namespace qz
