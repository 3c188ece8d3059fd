// The record loop on the draw engine against the plain loop it replaces (one
// record after another, each block through the block cipher with one chained
// draw at a time): output, key set, use counts and the table left at the end,
// for 1, 2, 3 and 7 threads, engine rounds small and as the program has them,
// chunks of several sizes, both modes and both directions; and the order of
// the reads and writes of a file enciphered in place.

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "bincipher/record_loop.h"
#include "keys/generator.h"
#include "posix/process_signals.h"
#include "support/memory_record_file.h"
#include "support/sample_keys.h"

namespace qz {
namespace {

using testing::MemoryDisk;
using testing::MemoryRecordFile;
using testing::sampleKeys;

// The ending signals, held back by the threads started here as by those of
// a program.
ProcessSignals endingSignals;

std::vector<std::uint8_t> randomBytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

struct Outcome {
  std::vector<std::uint8_t> bytes;
  KeySet keys;
  UseCounts counts;
  BlockCipher cipher;
};

// The loop as the record loop defines it, one record and one draw at a time.
Outcome plainLoop(Scrambling mode, Direction direction, const std::vector<std::uint8_t>& input) {
  Outcome o;
  o.keys = sampleKeys();
  o.cipher.mode = mode;
  o.cipher.setStart();
  const Geometry g = fileGeometry(input.size());
  int blocksDone = 0;
  if (mode == Scrambling::Bit) o.cipher.rebuild(o.keys);
  for (int r = 1; r <= g.records; ++r) {
    if (mode == Scrambling::Character || r % 9 == 0) o.cipher.rebuild(o.keys);
    for (int k = 0; k < kBlocksPerRecord; ++k) {
      Block block{};
      const std::size_t at = static_cast<std::size_t>(r - 1) * kRecordSize + static_cast<std::size_t>(k) * kBlockSize;
      if (blocksDone < g.blocks) {
        for (std::size_t i = 0; i < kBlockSize; ++i) block[i] = at + i < input.size() ? input[at + i] : 0;
        const bool zero = block == Block{};
        if (!(r == g.records && direction == Direction::Decode && zero)) {
          o.cipher.transform(direction, block, o.keys, o.counts);
        }
        ++blocksDone;
      }
      o.bytes.insert(o.bytes.end(), block.begin(), block.end());
    }
  }
  return o;
}

// The record loop from the sample keys over an input of `length` bytes.
Outcome recordLoop(Scrambling mode, Direction direction, RecordFile& in, RecordFile& out, std::uint64_t length,
                   DrawEngine& engine, int chunkRecords) {
  Outcome o;
  o.keys = sampleKeys();
  o.cipher.mode = mode;
  o.cipher.setStart();
  RecordBuffers buffers;
  RecordLoop loop{.direction = direction,
                  .cipher = o.cipher,
                  .keys = o.keys,
                  .counts = o.counts,
                  .buffers = buffers,
                  .chunkRecords = chunkRecords,
                  .engine = &engine};
  loop.run(in, out, fileGeometry(length));
  return o;
}

Outcome batchedLoop(Scrambling mode, Direction direction, const std::vector<std::uint8_t>& input,
                    DrawEngine& engine, int chunkRecords, bool inPlace) {
  MemoryDisk source{input}, target;
  MemoryRecordFile in(source, kRecordSize);
  MemoryRecordFile out(inPlace ? source : target, kRecordSize);
  Outcome o = recordLoop(mode, direction, in, out, input.size(), engine, chunkRecords);
  o.bytes = inPlace ? source.bytes : target.bytes;
  return o;
}

void expectSame(const Outcome& want, const Outcome& got) {
  ASSERT_EQ(got.bytes.size(), want.bytes.size());
  EXPECT_TRUE(got.bytes == want.bytes);
  EXPECT_EQ(got.keys.a, want.keys.a);
  EXPECT_EQ(got.keys.b, want.keys.b);
  EXPECT_EQ(got.keys.c, want.keys.c);
  EXPECT_EQ(got.counts.b, want.counts.b);
  EXPECT_EQ(got.counts.c, want.counts.c);
  EXPECT_EQ(got.counts.output, want.counts.output);
  for (int i = 1; i <= PositionTable::kSize; ++i) ASSERT_EQ(got.cipher.positions(i), want.cipher.positions(i)) << i;
  for (int i = 1; i <= BitTable::kSize; ++i) ASSERT_EQ(got.cipher.bits(i), want.cipher.bits(i)) << i;
}

struct LoopCase {
  int threads;
  bool smallRounds;  // engine rounds of 1,000 draws, at least 50 a thread
  int chunkRecords;
};

void PrintTo(const LoopCase& c, std::ostream* os) {
  *os << c.threads << " threads, " << (c.smallRounds ? "small" : "real") << " rounds, chunks of " << c.chunkRecords;
}

class BinRecordLoopThreads : public ::testing::TestWithParam<LoopCase> {};

// Inputs: empty, one byte, part of a record, the first bit table's last
// record and the next, several chunks with a partial last record, and a
// file with zero blocks in its middle and at its end.
std::vector<std::vector<std::uint8_t>> inputs() {
  std::vector<std::vector<std::uint8_t>> all;
  for (const std::size_t size : {0u, 1u, 600u, 8u * 512, 9u * 512, 17u * 512 + 5, 40u * 512 + 77}) {
    all.push_back(randomBytes(size, static_cast<std::uint32_t>(size) + 3));
  }
  auto zeros = randomBytes(30 * 512 + 300, 8);
  std::fill(zeros.begin() + 1024, zeros.begin() + 1152, 0);  // a zero block inside
  std::fill(zeros.end() - 300, zeros.end(), 0);              // and the last block
  all.push_back(zeros);
  return all;
}

TEST_P(BinRecordLoopThreads, MatchesThePlainLoop) {
  const LoopCase c = GetParam();
  DrawEngine engine = c.smallRounds
                          ? DrawEngine(c.threads, endingSignals, DrawEngine::Tuning{.piece = 64, .batch = 1000, .perThread = 50})
                          : DrawEngine(c.threads, endingSignals);
  for (const Scrambling mode : {Scrambling::Character, Scrambling::Bit}) {
    for (const auto& plain : inputs()) {
      SCOPED_TRACE(std::string(mode == Scrambling::Bit ? "bit" : "character") + ", " +
                   std::to_string(plain.size()) + " bytes");
      const Outcome encoded = plainLoop(mode, Direction::Encode, plain);
      expectSame(encoded, batchedLoop(mode, Direction::Encode, plain, engine, c.chunkRecords, false));
      // Decoding: the enciphered file, which ends in zero blocks when the
      // plain file did not fill its last record; and the plain file itself,
      // whose length need not be whole records.
      for (const auto* input : {&encoded.bytes, &plain}) {
        const Outcome decoded = plainLoop(mode, Direction::Decode, *input);
        expectSame(decoded, batchedLoop(mode, Direction::Decode, *input, engine, c.chunkRecords, false));
        expectSame(decoded, batchedLoop(mode, Direction::Decode, *input, engine, c.chunkRecords, true));
      }
    }
  }
}

std::string loopCaseName(const ::testing::TestParamInfo<LoopCase>& info) {
  return "Threads" + std::to_string(info.param.threads) + (info.param.smallRounds ? "SmallRounds" : "") +
         "Chunk" + std::to_string(info.param.chunkRecords);
}

INSTANTIATE_TEST_SUITE_P(Counts, BinRecordLoopThreads,
                         ::testing::Values(LoopCase{1, false, kChunkRecords}, LoopCase{2, true, 7},
                                           LoopCase{3, true, 9}, LoopCase{7, true, 16},
                                           LoopCase{7, false, kChunkRecords}, LoopCase{3, false, 13},
                                           LoopCase{2, false, 1}),
                         loopCaseName);

// One file as input and output, as an in-place run opens it: every call
// noted with its thread, every record checked to have been read before it
// is written.
class NotedFile final : public RecordFile {
 public:
  explicit NotedFile(std::vector<std::uint8_t> bytes) : disk_{std::move(bytes)}, file_(disk_, kRecordSize) {
    readYet_.assign(disk_.bytes.size() / kRecordSize + 1, false);
  }
  std::uint64_t length() const override { return file_.length(); }
  void read(std::uint64_t first, std::span<std::uint8_t> out) override {
    note('r', first, out.size());
    for (std::size_t r = first; r < first + out.size() / kRecordSize && r < readYet_.size(); ++r) readYet_[r] = true;
    file_.read(first, out);
  }
  void write(std::uint64_t first, std::span<const std::uint8_t> in) override {
    note('w', first, in.size());
    for (std::size_t r = first; r < first + in.size() / kRecordSize; ++r) {
      if (r < readYet_.size() && !readYet_[r]) unreadWritten_ = true;
    }
    file_.write(first, in);
  }
  void sync() override {}
  void close() override {}

  // "r0 r1 w0 ...", numbered in chunks of `chunk` records.
  std::string calls(int chunk) const {
    std::string all;
    for (const Call& c : calls_) {
      all += (all.empty() ? "" : " ") + std::string(1, c.kind) + std::to_string(c.first / static_cast<std::uint64_t>(chunk));
    }
    return all;
  }
  std::set<std::thread::id> threads() const {
    std::set<std::thread::id> ids;
    for (const Call& c : calls_) ids.insert(c.thread);
    return ids;
  }
  bool unreadWritten() const { return unreadWritten_; }
  const std::vector<std::uint8_t>& bytes() const { return disk_.bytes; }

 private:
  struct Call {
    char kind;
    std::uint64_t first;
    std::thread::id thread;
  };
  void note(char kind, std::uint64_t first, std::size_t) {
    calls_.push_back({kind, first, std::this_thread::get_id()});  // one call at a time, or the test fails
  }
  MemoryDisk disk_;
  MemoryRecordFile file_;
  std::vector<bool> readYet_;
  bool unreadWritten_ = false;
  std::vector<Call> calls_;
};

// In place, every record is read before it is written, and with threads
// one thread of its own makes every call, one at a time, in the order read
// 0, read 1, write 0, read 2, write 1, ...: chunk c + 2 is read only once
// chunk c has been written.
TEST(BinRecordLoopThreads, InPlaceEveryRecordReadBeforeItIsWritten) {
  const auto plain = randomBytes(20 * 512 + 100, 11);
  for (const int threads : {1, 2, 7}) {
    DrawEngine engine(threads, endingSignals, DrawEngine::Tuning{.piece = 64, .batch = 1000, .perThread = 50});
    for (const int chunk : {1, 3, 7, 21, kChunkRecords}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, chunks of " + std::to_string(chunk));
      const int chunks = (21 + chunk - 1) / chunk;
      std::string order = "r0";
      if (threads > 1 && chunks > 1) {
        order += " r1";
        for (int c = 0; c < chunks; ++c) order += " w" + std::to_string(c) + (c + 2 < chunks ? " r" + std::to_string(c + 2) : "");
      } else {
        for (int c = 0; c < chunks; ++c) order += " w" + std::to_string(c) + (c + 1 < chunks ? " r" + std::to_string(c + 1) : "");
      }
      NotedFile file(plain);
      recordLoop(Scrambling::Bit, Direction::Encode, file, file, plain.size(), engine, chunk);
      EXPECT_FALSE(file.unreadWritten());
      EXPECT_EQ(file.calls(chunk), order);
      ASSERT_EQ(file.threads().size(), 1u);
      EXPECT_EQ(*file.threads().begin() == std::this_thread::get_id(), chunks == 1 || threads == 1);
      EXPECT_TRUE(file.bytes() == plainLoop(Scrambling::Bit, Direction::Encode, plain).bytes);
    }
  }
}

// A file that grew after its length was taken: its blocks are those that
// length gives (the last one with what the file holds by then), and the
// rest of the last record is zero blocks, as the plain loop gives for those
// blocks alone.
TEST(BinRecordLoopThreads, AFileThatGrewGivesZerosPastItsBlocks) {
  const auto grown = randomBytes(40 * 512, 21);
  for (const std::size_t length : {600u, 20u * 512 + 1}) {
    const std::vector<std::uint8_t> blocks(grown.begin(),
                                           grown.begin() + static_cast<std::ptrdiff_t>((length + 127) / 128 * 128));
    for (const Scrambling mode : {Scrambling::Character, Scrambling::Bit}) {
      const Outcome want = plainLoop(mode, Direction::Encode, blocks);
      for (const int threads : {1, 3}) {
        for (const int chunk : {1, 7, kChunkRecords}) {
          SCOPED_TRACE(std::to_string(length) + " bytes, " + std::to_string(threads) + " threads, chunks of " +
                       std::to_string(chunk));
          DrawEngine engine(threads, endingSignals, DrawEngine::Tuning{.piece = 64, .batch = 1000, .perThread = 50});
          MemoryDisk source{grown}, target;
          MemoryRecordFile in(source, kRecordSize), out(target, kRecordSize);
          Outcome got = recordLoop(mode, Direction::Encode, in, out, length, engine, chunk);
          got.bytes = target.bytes;
          expectSame(want, got);
        }
      }
    }
  }
}

// The largest file, as the program runs it, on as many threads as the test
// machine has and on one.
TEST(BinRecordLoopThreads, LongestInputOnEveryThreadCount) {
  const auto plain = randomBytes(kLongestEncipherable, 5);
  for (const Scrambling mode : {Scrambling::Character, Scrambling::Bit}) {
    const Outcome want = plainLoop(mode, Direction::Encode, plain);
    for (const int threads : {1, 7, 15}) {
      SCOPED_TRACE(threads);
      DrawEngine engine(threads, endingSignals);
      expectSame(want, batchedLoop(mode, Direction::Encode, plain, engine, kChunkRecords, threads == 7));
    }
  }
}

}  // namespace
}  // namespace qz
