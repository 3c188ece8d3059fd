/*
 * Runs the record loop in both directions and both scrambling modes over in-memory disks, and once
 * over a real file, then checks the output bytes, the key set left behind and the file calls.
 * LoopRun builds a cipher, buffers and two record files for one pass, but keeps the keys and use
 * counts so that a test can read them afterwards. Because the loop advances the keys as it draws,
 * a decode has to start from the same sample keys as its encode. Stepping the first seed by hand
 * turns the final key into a count of the draws made.
 */
#include "bincipher/record_loop.h"

#include <gtest/gtest.h>

#include <random>

#include "keys/generator.h"
#include "posix/disk_files.h"
#include "run/error_stop.h"
#include "support/memory_record_file.h"
#include "support/run_program.h"
#include "support/sample_keys.h"

namespace qz {
namespace {

using testing::MemoryDisk;
using testing::MemoryRecordFile;
using testing::sampleKeys;

// The fixed default seed makes the bytes repeatable: the same size gives the same data on every
// call.
std::vector<std::uint8_t> randomBytes(std::size_t size, std::uint32_t seed = 99) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> bytes(size);
  // Values run from 1 to 251. A zero block is treated specially on decode, so tests that want one
  // write it in themselves.
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng() % 251 + 1);  // no zero block by chance
  return bytes;
}

// Size of the output for an input of this size: 0 stays 0, 1 and 512 give 512, and 600 gives
// 1,024.
std::size_t roundedUp(std::size_t size) { return (size + 511) / 512 * 512; }

// One run of the record loop as the program makes it: the table set to its
// starting state at the scrambling question, then the loop.
struct LoopRun {
  LoopRun(Scrambling m, Direction d) : mode(m), direction(d) {}
  Scrambling mode;
  Direction direction;
  // Advanced by the run and read by the tests afterwards. A second run on the same object would
  // carry on from the advanced keys, so encode and decode each use a LoopRun of their own.
  KeySet keys = sampleKeys();
  UseCounts counts;
  int chunkRecords = kChunkRecords;

  // The geometry is taken from the input's length before the loop writes anything. This matters in
  // place, where a 600-byte file grows to 1,024 bytes but must still count as 5 blocks.
  void over(MemoryDisk& in, MemoryDisk& out) {
    BlockCipher cipher;
    cipher.mode = mode;
    cipher.setStart();
    RecordBuffers buffers;
    MemoryRecordFile output(out, kRecordSize);
    MemoryRecordFile input(in, kRecordSize);
    RecordLoop loop{.direction = direction,
                    .cipher = cipher,
                    .keys = keys,
                    .counts = counts,
                    .buffers = buffers,
                    .chunkRecords = chunkRecords};
    loop.run(input, output, fileGeometry(input.length()));
  }
  void inPlace(MemoryDisk& file) { over(file, file); }
};

// The seed after the given number of generator steps, one step for each draw expected from that
// generator.
std::uint64_t stepped(std::uint64_t seed, long steps) {
  for (long i = 0; i < steps; ++i) seed = minimalStandardNext(seed);
  return seed;
}

// Both counts round up: 600 bytes give (600 + 127) / 128 = 5 blocks and (600 + 511) / 512 = 2
// records. The longest input is 32,767 blocks of 128 bytes, so one byte more would need block
// 32,768.
TEST(BinFileGeometry, SixteenBitCounts) {
  struct Case {
    std::uint64_t length;
    int blocks, records;
  };
  for (const Case c : {Case{0, 0, 0}, Case{1, 1, 1}, Case{128, 1, 1}, Case{129, 2, 1},
                       Case{512, 4, 1}, Case{600, 5, 2}, Case{kLongestInput, 32767, 8192}}) {
    const Geometry g = fileGeometry(c.length);
    EXPECT_EQ(g.blocks, c.blocks) << c.length;
    EXPECT_EQ(g.records, c.records) << c.length;
  }
  EXPECT_EQ(kLongestInput, 4194176u);
  try {
    fileGeometry(kLongestInput + 1);
    FAIL() << "no Overflow";
  } catch (const ErrorStop& stop) {
    EXPECT_STREQ(stop.what(), "Overflow");
  }
}

struct RoundTrip {
  std::size_t size;
  bool inPlace;
};

class BinRecordLoopRoundTrip : public ::testing::TestWithParam<std::tuple<Scrambling, RoundTrip>> {
};

// Encode then decode from the same starting keys gives the input back,
// followed by the zero bytes of its last record; both directions make the
// same draws, and the number of draws follows the rebuild schedule.
TEST_P(BinRecordLoopRoundTrip, GivesEveryByteBack) {
  const auto [mode, c] = GetParam();
  const auto plain = randomBytes(c.size);
  MemoryDisk source{plain};
  MemoryDisk encoded;
  LoopRun encode{mode, Direction::Encode};
  if (c.inPlace) {
    encode.inPlace(source);
    // In place, the source now holds the enciphered bytes; copying them lets the checks below
    // serve both cases.
    encoded.bytes = source.bytes;
  } else {
    encode.over(source, encoded);
    EXPECT_EQ(source.bytes, plain);
  }
  ASSERT_EQ(encoded.bytes.size(), roundedUp(c.size));

  const long records = static_cast<long>(roundedUp(c.size) / 512);
  const long blocks = static_cast<long>((c.size + 127) / 128);
  // Character mode rebuilds for each record with 128 draws; bit mode takes 1,024 draws at the
  // start and again at each ninth record. For 20 * 512 + 300 bytes, which is 21 records and 83
  // blocks, that is 2,688 or 3,072 draws, plus 128 * 83 = 10,624 for the blocks.
  const long rebuildDraws =
      mode == Scrambling::Character ? 128 * records : 1024 * (1 + records / 9);
  EXPECT_EQ(encode.keys.a, stepped(sampleKeys().a, rebuildDraws + 128 * blocks));

  MemoryDisk decoded;
  LoopRun decode{mode, Direction::Decode};
  if (c.inPlace) {
    decode.inPlace(encoded);
    decoded.bytes = encoded.bytes;
  } else {
    decode.over(encoded, decoded);
  }
  auto expected = plain;
  expected.resize(roundedUp(c.size), 0);
  EXPECT_EQ(decoded.bytes, expected);
  // The keys agree although decode sees a longer file. A 600-byte input becomes 8 blocks, but the
  // last three are zero blocks of the last record, which decode passes over without drawing, so
  // both directions draw for 5 blocks.
  EXPECT_EQ(decode.keys.a, encode.keys.a);
  EXPECT_EQ(decode.keys.b, encode.keys.b);
  EXPECT_EQ(decode.keys.c, encode.keys.c);
}

std::string roundTripName(const ::testing::TestParamInfo<std::tuple<Scrambling, RoundTrip>>& info) {
  const Scrambling mode = std::get<0>(info.param);
  const RoundTrip c = std::get<1>(info.param);
  // Test names within a suite must be unique, and the suffix separates the sizes that are run both
  // ways.
  return std::string(mode == Scrambling::Bit ? "Bit" : "Character") + std::to_string(c.size) +
         (c.inPlace ? "InPlace" : "");
}

// The largest input that comes back: 8,191 whole records.
constexpr std::size_t kLongestRoundTrip = 8191 * 512;

// The sizes sit on the edges of the format: nothing, one byte, one whole record, and 8 * 512
// against 8 * 512 + 1, where the extra byte starts record 9 and with it the second bit table.
INSTANTIATE_TEST_SUITE_P(
    BinSizes, BinRecordLoopRoundTrip,
    ::testing::Combine(::testing::Values(Scrambling::Character, Scrambling::Bit),
                       ::testing::Values(RoundTrip{0, false}, RoundTrip{1, false},
                                         RoundTrip{512, false}, RoundTrip{600, false},
                                         RoundTrip{600, true}, RoundTrip{3 * 512, true},
                                         RoundTrip{8 * 512, false}, RoundTrip{8 * 512 + 1, false},
                                         RoundTrip{20 * 512 + 300, true},
                                         RoundTrip{kLongestRoundTrip, false},
                                         RoundTrip{kLongestRoundTrip, true})),
    roundTripName);

// An input of 4,193,793 to 4,194,176 bytes fills 8,192 records: 32,768
// blocks, one more than the 16-bit block count holds, so its enciphered file
// is refused with "Overflow" on decode.
TEST(BinRecordLoop, LongestInputEnciphersIntoAFileTooLongToDecode) {
  MemoryDisk in{randomBytes(kLongestInput)}, out;
  LoopRun{Scrambling::Character, Direction::Encode}.over(in, out);
  ASSERT_EQ(out.bytes.size(), 8192u * 512);
  // The output is 4,194,304 bytes, 128 more than the longest input allowed.
  EXPECT_THROW(fileGeometry(out.bytes.size()), ErrorStop);
  EXPECT_NO_THROW(fileGeometry(kLongestRoundTrip));
}

// The single block is filled up with zeros and enciphered whole; the other three blocks of the
// record are written as plain zeros.
TEST(BinRecordLoop, OneByteInputFillsOneRecord) {
  MemoryDisk in{{0x41}}, out;
  LoopRun{Scrambling::Character, Direction::Encode}.over(in, out);
  ASSERT_EQ(out.bytes.size(), 512u);
  EXPECT_NE(std::vector<std::uint8_t>(out.bytes.begin(), out.bytes.begin() + 128),
            std::vector<std::uint8_t>(128, 0));
  EXPECT_EQ(std::vector<std::uint8_t>(out.bytes.begin() + 128, out.bytes.end()),
            std::vector<std::uint8_t>(384, 0));
}

TEST(BinRecordLoop, SixHundredBytesEncodeFiveBlocks) {
  MemoryDisk in{randomBytes(600)}, out;
  LoopRun run{Scrambling::Bit, Direction::Encode};
  run.over(in, out);
  ASSERT_EQ(out.bytes.size(), 1024u);
  // Block 5 is the first of record 2, at bytes 512 to 639. The zeros after it lie past the input's
  // block count and are not enciphered.
  EXPECT_NE(std::vector<std::uint8_t>(out.bytes.begin() + 512, out.bytes.begin() + 640),
            std::vector<std::uint8_t>(128, 0));
  EXPECT_EQ(std::vector<std::uint8_t>(out.bytes.begin() + 640, out.bytes.end()),
            std::vector<std::uint8_t>(384, 0));
  // Use counts are indexed from 1, and each enciphered byte adds one use, so the sum is 640.
  int total = 0;
  for (int i = 1; i <= run.keys.nB; ++i) total += run.counts.b[static_cast<std::size_t>(i)];
  EXPECT_EQ(total, 5 * 128);
}

// With no records there is no write, and the output is not truncated either: its three old bytes
// stay.
TEST(BinRecordLoop, EmptyInputWritesNothing) {
  for (const Scrambling mode : {Scrambling::Character, Scrambling::Bit}) {
    MemoryDisk in, out{{1, 2, 3}};
    LoopRun run{mode, Direction::Encode};
    run.over(in, out);
    EXPECT_EQ(out.bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(out.writes, 0);
    // Bit mode still makes its first rebuild.
    EXPECT_EQ(run.keys.a, stepped(sampleKeys().a, mode == Scrambling::Bit ? 1024 : 0));
  }
}

// Only the last record's zero blocks are left alone on decode.
TEST(BinRecordLoop, DecodeLeavesOnlyTheLastRecordsZeroBlocks) {
  for (const Scrambling mode : {Scrambling::Character, Scrambling::Bit}) {
    MemoryDisk in{std::vector<std::uint8_t>(1024, 0)}, out;
    LoopRun run{mode, Direction::Decode};
    run.over(in, out);
    ASSERT_EQ(out.bytes.size(), 1024u);
    for (int k = 0; k < 4; ++k) {
      const auto at = out.bytes.begin() + 128 * k;
      EXPECT_NE(std::vector<std::uint8_t>(at, at + 128), std::vector<std::uint8_t>(128, 0))
          << "block " << k;
    }
    EXPECT_EQ(std::vector<std::uint8_t>(out.bytes.begin() + 512, out.bytes.end()),
              std::vector<std::uint8_t>(512, 0));
    // Character mode rebuilds for both records, 2 * 128 draws, even though nothing in the second
    // is deciphered. Only the four blocks of record 1 add block draws.
    const long rebuildDraws = mode == Scrambling::Character ? 256 : 1024;
    EXPECT_EQ(run.keys.a, stepped(sampleKeys().a, rebuildDraws + 4 * 128));
  }
}

// Encode enciphers zero blocks like others, and decode skips them only in the last record. The
// zeros here are in records 1 and 3 of 4, so they must come back.
TEST(BinRecordLoop, ZeroBlockInsideTheFileRoundTrips) {
  for (const Scrambling mode : {Scrambling::Character, Scrambling::Bit}) {
    auto plain = randomBytes(3 * 512 + 200);
    std::fill(plain.begin() + 128, plain.begin() + 256, 0);    // record 1, block 2
    std::fill(plain.begin() + 1024, plain.begin() + 1536, 0);  // all of record 3
    MemoryDisk in{plain}, encoded, decoded;
    LoopRun{mode, Direction::Encode}.over(in, encoded);
    LoopRun{mode, Direction::Decode}.over(encoded, decoded);
    plain.resize(4 * 512, 0);
    EXPECT_EQ(decoded.bytes, plain);
  }
}

TEST(BinRecordLoop, LongerOutputKeepsItsBytesPastTheLastRecord) {
  MemoryDisk in{randomBytes(600)}, out{std::vector<std::uint8_t>(3000, 0xAB)};
  LoopRun{Scrambling::Character, Direction::Encode}.over(in, out);
  ASSERT_EQ(out.bytes.size(), 3000u);
  EXPECT_EQ(std::vector<std::uint8_t>(out.bytes.begin() + 1024, out.bytes.end()),
            std::vector<std::uint8_t>(1976, 0xAB));
  // These bytes belong to blocks past the input's end; they have changed because the last record
  // is written whole, zeros included.
  EXPECT_NE(std::vector<std::uint8_t>(out.bytes.begin() + 768, out.bytes.begin() + 1024),
            std::vector<std::uint8_t>(256, 0xAB));
}

// Chunks of any size give what one record at a time gives, in place too.
TEST(BinRecordLoop, ChunksMatchRecordByRecord) {
  // The input has 41 records, so a chunk of 41 takes it whole and 128 exceeds it, while with 2 or
  // 7 the rebuild at record 9 falls at different places in a chunk.
  const auto plain = randomBytes(40 * 512 + 77);
  for (const Scrambling mode : {Scrambling::Character, Scrambling::Bit}) {
    MemoryDisk single{plain};
    LoopRun one{mode, Direction::Encode};
    one.chunkRecords = 1;
    one.inPlace(single);
    for (const int chunk : {2, 7, 9, 41, 128}) {
      MemoryDisk in{plain}, out;
      LoopRun run{mode, Direction::Encode};
      run.chunkRecords = chunk;
      run.over(in, out);
      EXPECT_EQ(out.bytes, single.bytes) << chunk;
      MemoryDisk same{plain};
      LoopRun inPlace{mode, Direction::Encode};
      inPlace.chunkRecords = chunk;
      inPlace.inPlace(same);
      EXPECT_EQ(same.bytes, single.bytes) << chunk;
    }
  }
}

TEST(BinRecordLoop, LargeChunksNotOneCallPerRecord) {
  MemoryDisk in{randomBytes(kLongestInput)}, out;
  LoopRun{Scrambling::Character, Direction::Encode}.over(in, out);
  // One read and one write per chunk. The division counts them exactly only while kChunkRecords
  // divides 8,192.
  EXPECT_EQ(in.reads, 8192 / kChunkRecords);
  EXPECT_EQ(out.writes, 8192 / kChunkRecords);
}

// The bit table is rebuilt once before record 1 and again at records 9, 18, ...
TEST(BinRecordLoop, BitTableRebuiltAtRecordNine) {
  for (const std::size_t records : {8u, 9u, 17u, 18u}) {
    MemoryDisk in{randomBytes(records * 512)}, out;
    LoopRun run{Scrambling::Bit, Direction::Encode};
    run.over(in, out);
    // 8 records give one rebuild, 9 and 17 give two, and 18 give three.
    const long rebuilds = 1 + static_cast<long>(records / 9);
    EXPECT_EQ(run.keys.a,
              stepped(sampleKeys().a, 1024 * rebuilds + 512 * static_cast<long>(records)))
        << records;
  }
  // Record 9 uses the second table, rebuilt after records 1 to 8 used the first.
  const auto plain = randomBytes(9 * 512);
  MemoryDisk in{plain}, out;
  LoopRun run{Scrambling::Bit, Direction::Encode};
  run.over(in, out);
  BlockCipher cipher;
  cipher.mode = Scrambling::Bit;
  cipher.setStart();
  KeySet keys = sampleKeys();
  UseCounts counts;
  cipher.rebuild(keys);
  std::vector<std::uint8_t> expected;
  for (std::size_t block = 0; block < 36; ++block) {
    // Blocks count from 0 here, four to a record, so block 32 opens record 9. The rebuild draws
    // from the same keys as the blocks and has to come before this block is enciphered.
    if (block == 32) cipher.rebuild(keys);
    Block b;
    std::copy_n(plain.begin() + static_cast<std::ptrdiff_t>(128 * block), 128, b.begin());
    cipher.encipher(b, keys, counts);
    expected.insert(expected.end(), b.begin(), b.end());
  }
  EXPECT_EQ(out.bytes, expected);
}

// Two handles are open on one path, and each pass starts again from the sample keys. The 5,000
// bytes fill 10 records, taken as chunks of 3, 3, 3 and 1.
TEST(BinRecordLoop, DiskFileInPlace) {
  testing::TempDir dir;
  const auto name = (dir / "data.bin").string();
  const auto plain = randomBytes(5000);
  testing::writeFile(name, std::string(plain.begin(), plain.end()));
  DiskFileSystem files(std::nullopt);
  for (const Direction direction : {Direction::Encode, Direction::Decode}) {
    BlockCipher cipher;
    cipher.mode = Scrambling::Bit;
    cipher.setStart();
    KeySet keys = sampleKeys();
    UseCounts counts;
    RecordBuffers buffers;
    auto output = files.openRecordFile(name, kRecordSize, RecordAccess::ReadWrite);
    auto input = files.openRecordFile(name, kRecordSize, RecordAccess::ReadOnly);
    RecordLoop loop{.direction = direction,
                    .cipher = cipher,
                    .keys = keys,
                    .counts = counts,
                    .buffers = buffers,
                    .chunkRecords = 3};
    loop.run(*input, *output, fileGeometry(input->length()));
    output->close();
    input->close();
    if (direction == Direction::Encode) {
      EXPECT_EQ(testing::readFile(name).size(), 5120u);
    }
  }
  auto expected = std::string(plain.begin(), plain.end());
  expected.resize(5120, '\0');
  EXPECT_EQ(testing::readFile(name), expected);
}

}  // namespace
}  // namespace qz
