// The block cipher and the record loop checked against the vectors of the
// separate reference implementation (reference.py, block_cipher.txt): one
// chained draw after another, and as the program runs them, on the draw
// engine's threads and kernels.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bincipher/block_cipher.h"
#include "bincipher/record_loop.h"
#include "kernels/kernels.h"
#include "posix/process_signals.h"
#include "schedule/draw_engine.h"
#include "vectors/vector_file.h"

namespace qz::vectors {
namespace {

// One block or file case: its first line and the tagged lines up to its end.
struct Case {
  // Word 0 is the kind, word 1 the mode, word 2 the direction; a file case also has its input
  // length in word 3.
  Words head;
  std::vector<Words> body;
  // Gives the first body line with this tag. A missing tag fails the test but does not stop it, so
  // the fallback is static, to outlive the call, and has two words, to keep `.at(1)` in range.
  const Words& line(const std::string& tag) const {
    for (const Words& w : body) {
      if (w[0] == tag) return w;
    }
    ADD_FAILURE() << "no " << tag << " line";
    static const Words kNone{"", ""};
    return kNone;
  }
  bool has(const std::string& tag) const {
    return std::any_of(body.begin(), body.end(), [&](const Words& w) { return w[0] == tag; });
  }
  // Any word other than "bit" selects Character, just as any word other than "encode" selects
  // Decode below.
  Scrambling mode() const { return head.at(1) == "bit" ? Scrambling::Bit : Scrambling::Character; }
  Direction direction() const {
    return head.at(2) == "encode" ? Direction::Encode : Direction::Decode;
  }
  std::string name() const { return joined(head, 0); }
};

// A line whose first word is `kind` opens a case and "end" + kind closes it, for example "block"
// and "endblock". Lines outside such a pair are skipped, so block and file cases can share one
// vector file.
std::vector<Case> loadCases(const std::string& kind) {
  std::vector<Case> cases;
  bool inside = false;
  for (const Words& w : readVectorFile("block_cipher.txt")) {
    if (w[0] == kind) {
      cases.push_back({w, {}});
      inside = true;
    } else if (w[0] == "end" + kind) {
      inside = false;
    } else if (inside) {
      cases.back().body.push_back(w);
    }
  }
  return cases;
}

// Only entries 1..nB and 1..nC are compared, with the sizes taken from the key set that the run
// used.
void expectCounters(const Case& c, const UseCounts& counts, const KeySet& keys) {
  EXPECT_EQ(countsText(counts.b, keys.nB), joined(c.line("bcounts")));
  EXPECT_EQ(countsText(counts.c, keys.nC), joined(c.line("ccounts")));
}

TEST(BlockCipherVectors, OneBlockAfterOneRebuild) {
  const std::vector<Case> cases = loadCases("block");
  ASSERT_EQ(cases.size(), 4u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name());
    BlockCipher cipher;
    cipher.mode = c.mode();
    cipher.setStart();
    KeySet keys = keysFrom(c.line("start"));
    cipher.rebuild(keys);

    // The whole table becomes one string, so a mismatch shows all its entries at once.
    std::string table;
    if (c.mode() == Scrambling::Character) {
      for (int i = 1; i <= PositionTable::kSize; ++i) {
        table += (i == 1 ? "" : " ") + std::to_string(cipher.positions(i));
      }
    } else {
      for (int i = 1; i <= BitTable::kSize; ++i) {
        const BitEntry e = cipher.bits(i);
        // The mask's lowest set bit gives the bit number and the position counts bytes from 1, so
        // an entry flattens to a bit index from 0: position 3 with mask 0x10 gives (3 - 1) * 8 + 4
        // = 20.
        const int bit = std::countr_zero(static_cast<unsigned>(e.mask));
        table += (i == 1 ? "" : " ") + std::to_string((e.position - 1) * 8 + bit);
      }
    }
    EXPECT_EQ(table, joined(c.line("table")));

    const std::string in = fromHex(c.line("in").at(1));
    // This must stop the test: a longer input would make the copy below run past the end of the
    // block.
    ASSERT_EQ(in.size(), static_cast<std::size_t>(kBlockSize));
    Block block;
    std::copy(in.begin(), in.end(), block.begin());
    UseCounts counts;
    cipher.transform(c.direction(), block, keys, counts);
    EXPECT_EQ(toHex(block), c.line("out").at(1));
    // The key set is part of the result: `transform` gets the same `keys` that `rebuild` had, and
    // their state afterwards must match the "end" line.
    EXPECT_EQ(keysText(keys), keysText(keysFrom(c.line("end"))));
    expectCounters(c, counts, keys);
    EXPECT_EQ(outputText(counts.output), joined(c.line("output")));
  }
}

// A record file in memory, numbered from 0, reading zeros past its end.
class MemoryRecordFile final : public RecordFile {
 public:
  explicit MemoryRecordFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t length() const override { return bytes_.size(); }
  void read(std::uint64_t first, std::span<std::uint8_t> out) override {
    const std::uint64_t at = first * kRecordSize;
    // The test against the size is made per byte, so a read that straddles the end gets the
    // remaining bytes and then zeros.
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = at + i < bytes_.size() ? bytes_[at + i] : 0;
    }
  }
  void write(std::uint64_t first, std::span<const std::uint8_t> in) override {
    const std::uint64_t at = first * kRecordSize;
    // Grows the file before the copy and fills any gap with zeros. It never shrinks, so an
    // in-place run leaves at least the input's length.
    if (bytes_.size() < at + in.size()) bytes_.resize(at + in.size(), 0);
    std::copy(in.begin(), in.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  void sync() override {}
  void close() override {}
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Deterministic input for the encode cases. 37 is odd, so each full run of 256 bytes holds every
// value once, and the `i >> 8` term shifts the next run by 11: byte 0 is 5, byte 1 is 42, byte 256
// is 16.
std::vector<std::uint8_t> filePattern(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 37 + (i >> 8) * 11 + 5);
  }
  return bytes;
}

// FNV-1a: xor first, then multiply, with the product wrapping modulo 2^64. Swapping the two steps
// would give FNV-1, which does not match the vectors.
std::uint64_t fnv1a64(const std::vector<std::uint8_t>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 0x100000001b3u;
  return h;
}

struct LoopRun {
  std::vector<std::uint8_t> output;
  KeySet keys;
  UseCounts counts;
};

// The whole record loop over `input`, into a second file or in place; with
// an engine, as the program runs it (its draws and blocks on the engine's
// threads and kernels), without one on the calling thread alone.
LoopRun runLoop(const Case& c, const std::vector<std::uint8_t>& input, int chunkRecords, bool inPlace,
                DrawEngine* engine = nullptr) {
  LoopRun run;
  run.keys = keysFrom(c.line("start"));
  BlockCipher cipher;
  cipher.mode = c.mode();
  cipher.setStart();
  RecordBuffers buffers;
  MemoryRecordFile source(input);
  MemoryRecordFile target({});
  RecordFile& output = inPlace ? static_cast<RecordFile&>(source) : target;
  RecordLoop loop{c.direction(), cipher, run.keys, run.counts, buffers, chunkRecords, engine};
  loop.run(source, output, fileGeometry(input.size()));
  run.output = (inPlace ? source : target).bytes();
  return run;
}

// The output, the key set after the run and the counters, as the case has them.
void expectFile(const Case& c, const LoopRun& run) {
  if (c.has("out")) {
    EXPECT_EQ(toHex(run.output), c.line("out").at(1));
  } else {
    EXPECT_EQ(run.output.size(), number(c.line("out_length").at(1)));
    EXPECT_EQ(fnv1a64(run.output), std::stoull(c.line("out_fnv1a64").at(1), nullptr, 16));
  }
  EXPECT_EQ(keysText(run.keys), keysText(keysFrom(c.line("end"))));
  expectCounters(c, run.counts, run.keys);
}

ProcessSignals endingSignals;

TEST(BlockCipherVectors, WholeFiles) {
  const std::vector<Case> cases = loadCases("file");
  ASSERT_GE(cases.size(), 6u);
  std::vector<std::uint8_t> lastEncoded;
  struct Layout {
    int chunkRecords;
    bool inPlace;
  };
  for (const Case& c : cases) {
    const std::size_t length = number(c.head.at(3));
    // Decode cases take the output of the encode case just before them.
    const std::vector<std::uint8_t> input =
        c.direction() == Direction::Encode ? filePattern(length) : lastEncoded;
    ASSERT_EQ(input.size(), length) << c.name();
    std::vector<std::uint8_t> firstOutput;
    for (const Layout layout : {Layout{kChunkRecords, false}, Layout{1, false}, Layout{3, true}}) {
      SCOPED_TRACE(c.name() + ", chunk " + std::to_string(layout.chunkRecords) +
                   (layout.inPlace ? ", in place" : ""));
      const LoopRun run = runLoop(c, input, layout.chunkRecords, layout.inPlace);
      expectFile(c, run);
      if (firstOutput.empty()) firstOutput = run.output;
    }
    if (c.direction() == Direction::Encode) lastEncoded = firstOutput;
  }
}

// The same files as the program runs them: the loop given a draw engine of
// one thread and of three, on every kernel set the machine has.
TEST(BlockCipherVectors, WholeFilesOnTheEnginesThreadsAndKernels) {
  std::vector<std::uint8_t> lastEncoded;
  for (const Case& c : loadCases("file")) {
    const std::vector<std::uint8_t> input =
        c.direction() == Direction::Encode ? filePattern(number(c.head.at(3))) : lastEncoded;
    std::vector<std::uint8_t> firstOutput;
    for (const Kernels* kernels : kernelSets()) {
      for (const int threads : {1, 3}) {
        for (const bool inPlace : {false, true}) {
          SCOPED_TRACE(c.name() + ", kernels " + kernels->name + ", " + std::to_string(threads) + " threads" +
                       (inPlace ? ", in place" : ""));
          DrawEngine engine(threads, endingSignals, DrawEngine::Tuning{}, *kernels);
          const LoopRun run = runLoop(c, input, kChunkRecords, inPlace, &engine);
          expectFile(c, run);
          if (firstOutput.empty()) firstOutput = run.output;
        }
      }
    }
    if (c.direction() == Direction::Encode) lastEncoded = firstOutput;
  }
}

}  // namespace
}  // namespace qz::vectors
