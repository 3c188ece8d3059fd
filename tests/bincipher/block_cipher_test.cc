/*
 * Checks a 128-byte block cipher made of a keyed byte substitution and a pairwise transposition of
 * whole bytes or single bits. Tables go from a start order through keyed rebuilds, and draws
 * advance the KeySet they are given, so the tests copy the keys first and compare two paths from
 * the same state. Later tests join the stages in encipher and decipher, then hold the array and
 * kernel forms against the tables. Table entries count from 1, block bytes from 0.
 */
#include "bincipher/block_cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "keys/generator.h"
#include "support/sample_keys.h"

namespace qz {
namespace {

using testing::sampleKeys;

// Fixed seed, fixed block: each byte is the low eight bits of one generator output, so a failure
// repeats on the next run.
Block randomBlock(std::uint32_t seed) {
  std::mt19937 rng(seed);
  Block block;
  for (auto& byte : block) byte = static_cast<std::uint8_t>(rng());
  return block;
}

Block filledBlock(std::uint8_t value) {
  Block block;
  block.fill(value);
  return block;
}

// Compares the seed counts as well as the seeds. After two paths from one state, equality means
// both left the generators at the same point.
bool sameKeys(const KeySet& x, const KeySet& y) {
  return x.a == y.a && x.b == y.b && x.c == y.c && x.nB == y.nB && x.nC == y.nC;
}

// A advances once per chained draw, so its value tells how many draws were made.
std::uint64_t stepped(std::uint64_t seed, int steps) {
  for (int i = 0; i < steps; ++i) seed = minimalStandardNext(seed);
  return seed;
}

// Advances the caller's keys through the reference, so afterwards they hold the state that follows
// the rebuilds, which is where enciphering starts. With rebuilds 0 the keys are not drawn from and
// the table stays in start order.
BlockCipher cipherOf(Scrambling mode, KeySet& keys, int rebuilds = 1) {
  BlockCipher cipher;
  cipher.mode = mode;
  cipher.setStart();
  for (int i = 0; i < rebuilds; ++i) cipher.rebuild(keys);
  return cipher;
}

TEST(BinTableStart, PositionsReversed) {
  PositionTable table;
  table.setStart();
  // Entry 1 holds 128 and entry 128 holds 1.
  for (int i = 1; i <= 128; ++i) EXPECT_EQ(table(i), 129 - i);
}

TEST(BinTableStart, BitsInByteOrderLowestFirst) {
  BitTable table;
  table.setStart();
  EXPECT_EQ(table(1), (BitEntry{1, 1}));
  EXPECT_EQ(table(8), (BitEntry{1, 128}));
  EXPECT_EQ(table(9), (BitEntry{2, 1}));
  EXPECT_EQ(table(1024), (BitEntry{128, 128}));
  for (int p = 1; p <= 128; ++p) {
    // Entry 8 * (p - 1) + b is bit b of byte p. For p = 2, b = 1 that is entry 9 with mask 1 << 0
    // = 1.
    for (int b = 1; b <= 8; ++b)
      EXPECT_EQ(table(8 * (p - 1) + b),
                (BitEntry{static_cast<std::int16_t>(p), static_cast<std::int16_t>(1 << (b - 1))}));
  }
}

TEST(BinTableRebuild, PositionsStayAPermutationAndCost128Draws) {
  KeySet keys = sampleKeys();
  // This copy must be taken before the rebuild advances keys; the draws made on it by hand then
  // start from the same state.
  KeySet manual = keys;
  PositionTable table;
  table.setStart();
  table.rebuild(keys);
  // 128 chained draws are 384 generator steps: A 128, B 128 and C 128 in all.
  for (int i = 0; i < 128; ++i) chainedDraw(manual, 128);
  EXPECT_TRUE(sameKeys(keys, manual));
  EXPECT_EQ(keys.a, stepped(sampleKeys().a, 128));
  std::vector<int> seen;
  for (int i = 1; i <= 128; ++i) seen.push_back(table(i));
  // Sorted, a permutation of 1 to 128 has value i at index i - 1. A duplicate would push some
  // other value out and break the match.
  std::sort(seen.begin(), seen.end());
  for (int i = 1; i <= 128; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i - 1)], i);
}

TEST(BinTableRebuild, BitsStayOneEntryPerBitAndCost1024Draws) {
  KeySet keys = sampleKeys();
  KeySet manual = keys;
  BitTable table;
  table.setStart();
  table.rebuild(keys);
  // 1024 chained draws are 3,072 generator steps.
  for (int i = 0; i < 1024; ++i) chainedDraw(manual, 1024);
  EXPECT_TRUE(sameKeys(keys, manual));
  EXPECT_EQ(keys.a, stepped(sampleKeys().a, 1024));
  std::vector<int> bits;
  for (int i = 1; i <= 1024; ++i) {
    const BitEntry e = table(i);
    ASSERT_GE(e.position, 1);
    ASSERT_LE(e.position, 128);
    // One set bit and a value of at most 128 leave just the eight masks 1, 2, 4 up to 128, so the
    // bit number below lies in 0 to 7.
    ASSERT_EQ(std::popcount(static_cast<unsigned>(e.mask)), 1);
    ASSERT_LE(e.mask, 128);
    // Flattens an entry to a bit number from 0 to 1023: {2, 1} gives 8 * 1 + 0 = 8 and {128, 128}
    // gives 8 * 127 + 7 = 1023.
    bits.push_back(8 * (e.position - 1) + std::countr_zero(static_cast<unsigned>(e.mask)));
  }
  std::sort(bits.begin(), bits.end());
  for (int i = 0; i < 1024; ++i) EXPECT_EQ(bits[static_cast<std::size_t>(i)], i);
}

TEST(BinTableRebuild, ContinuesFromThePreviousTable) {
  KeySet keys = sampleKeys();
  PositionTable once;
  once.setStart();
  once.rebuild(keys);
  // Both second rebuilds start from this key state and so get the same draws. Only the table they
  // shuffle differs, which makes any difference in the result come from the earlier table.
  const KeySet afterFirst = keys;
  PositionTable twice = once;
  twice.rebuild(keys);
  // The second rebuild from a fresh start with the same keys differs from it.
  KeySet again = afterFirst;
  PositionTable fresh;
  fresh.setStart();
  fresh.rebuild(again);
  bool differs = false;
  for (int i = 1; i <= 128; ++i) differs |= twice(i) != fresh(i);
  EXPECT_TRUE(differs);
}

// Worked by hand from the minimal standard step (M = 2147483647):
// with every seed 1, the first chained draws of range 256 are
//   A 1 -> 16807 (j 1), B(1) 1 -> 16807 (k 1), C(1) 1 -> 16807, r = 1;
//   A -> 282475249 (j 1), B(1) -> 282475249 (k = floor(282475249*17/M)+1 = 3), C(3) -> 16807, r =
//   1; A -> 1622650073 (j = floor(1622650073*7/M)+1 = 6), B(6) -> 16807 (k 1), C(1) -> 282475249, r
//   = floor(282475249*256/M)+1 = 34.
TEST(BinByteSubstitution, FirstDrawsFromSeedsOfOne) {
  // The seed counts keep their defaults, which the worked numbers above take as 7 for B and 17 for
  // C.
  KeySet keys;
  keys.a = 1;
  keys.b.fill(1);
  keys.c.fill(1);
  UseCounts counts;
  Block block = filledBlock(0);
  // The third draw is 34, so a byte of 34 becomes 34 ^ 34 = 0, while the two zero bytes before it
  // take on their draws of 1.
  block[2] = 34;
  byteSubstitution(block, keys, counts);
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(block[1], 1);
  EXPECT_EQ(block[2], 0);
}

// With one seed in B and one in C every draw comes from C(1). The seed
// 739806647 = M - 16807^-1 (16807^-1 = 1407677000 mod M) steps to M - 1, then
// to M - 16807: both give the draw 256, which leaves a byte unchanged. The next
// state, M - 16807^2 = 1865008398, gives floor(1865008398*256/M)+1 = 223.
TEST(BinByteSubstitution, DrawOf256LeavesTheByteUnchanged) {
  constexpr std::uint64_t kToLast = 739806647;
  // Stops here if the step function or the constant is off, since the expected bytes below rest on
  // this state.
  ASSERT_EQ(minimalStandardNext(kToLast), kModulus - 1);
  KeySet keys;
  keys.nB = 1;
  keys.nC = 1;
  // The A and B values only choose which seed is used next. With one seed in each set the choice
  // is floor(x * 1 / M) + 1 = 1 whatever they are, so 5 and 7 do not affect the result.
  keys.a = 5;
  keys.b[1] = 7;
  keys.c[1] = kToLast;
  UseCounts counts;
  Block block = randomBlock(3);
  const Block before = block;
  byteSubstitution(block, keys, counts);
  EXPECT_EQ(block[0], before[0]);
  EXPECT_EQ(block[1], before[1]);
  EXPECT_EQ(block[2], before[2] ^ 223);
}

TEST(BinByteSubstitution, CountsEveryByteOnceWithoutWrapping) {
  KeySet keys = sampleKeys();
  UseCounts counts;
  Block block = randomBlock(9);
  byteSubstitution(block, keys, counts);
  // Each of the 128 bytes takes one draw, and a draw uses one B seed and one C seed, so both sums
  // equal the block size.
  EXPECT_EQ(std::accumulate(counts.b.begin(), counts.b.end(), 0), 128);
  EXPECT_EQ(std::accumulate(counts.c.begin(), counts.c.end(), 0), 128);
  std::array<int, 256> histogram{};
  // The block now holds the substituted bytes, so this histogram is what the output counts must
  // show.
  for (const auto byte : block) ++histogram[byte];
  for (int v = 0; v < 256; ++v)
    EXPECT_EQ(counts.output[static_cast<std::size_t>(v)], histogram[static_cast<std::size_t>(v)]);

  // Counts go on past 16 bits.
  KeySet one;
  one.nB = 1;
  one.nC = 1;
  one.a = 5;
  one.b[1] = 7;
  one.c[1] = 739806647;  // two draws of 256: the zero bytes stay 0
  UseCounts full;
  // Every draw uses B(1), so the count must reach 32895. A signed 16-bit counter would show -32641
  // instead.
  full.b[1] = 32767;
  full.output[0] = 32767;
  Block zeros = filledBlock(0);
  byteSubstitution(zeros, one, full);
  EXPECT_EQ(full.b[1], 32767 + 128);
  // The first two bytes stay 0, so the count rises by at least 2. Later bytes may also come out as
  // 0, hence no exact number.
  EXPECT_GT(full.output[0], 32767);
}

TEST(BinBitTransposition, AllZeroAndAllOnesBlocksUnchanged) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    KeySet keys = sampleKeys(seed);
    // The seed doubles as the number of rebuilds, so tables shuffled one, two and three times are
    // covered.
    const BlockCipher cipher = cipherOf(Scrambling::Bit, keys, static_cast<int>(seed));
    // Moving bits cannot change a block whose bits are all equal, whatever the table holds.
    for (const std::uint8_t value : {0, 255}) {
      Block block = filledBlock(value);
      cipher.bits.transpose(block);
      EXPECT_EQ(block, filledBlock(value));
    }
  }
}

// A single bit moves to the bit of its partner entry, and nothing else changes.
TEST(BinBitTransposition, EachBitMovesToItsPartner) {
  KeySet keys = sampleKeys(77);
  const BlockCipher cipher = cipherOf(Scrambling::Bit, keys);
  const BitTable& table = cipher.bits;
  for (int i = 1; i <= 1024; ++i) {
    const BitEntry from = table(i);
    // Entries pair up across the two halves: 88 with 600, and 600 back with 88. Running i over all
    // 1024 entries checks each pair in both directions.
    const BitEntry to = table(i <= 512 ? i + 512 : i - 512);
    Block block = filledBlock(0);
    block[static_cast<std::size_t>(from.position - 1)] = static_cast<std::uint8_t>(from.mask);
    table.transpose(block);
    Block expected = filledBlock(0);
    expected[static_cast<std::size_t>(to.position - 1)] = static_cast<std::uint8_t>(to.mask);
    ASSERT_EQ(block, expected) << "entry " << i;
  }
}

TEST(BinBitTransposition, PairInOneByte) {
  // Search a shuffled table with pairs inside one byte (about 3.5 per table).
  int found = 0;
  // A bit has 1023 possible partners, 7 of them in its own byte, so 512 pairs give about 512 * 7 /
  // 1023 = 3.5 hits. The current table is finished even after the tenth hit, so found may end
  // above 10.
  for (std::uint32_t seed = 1; found < 10; ++seed) {
    KeySet keys = sampleKeys(seed);
    const BlockCipher cipher = cipherOf(Scrambling::Bit, keys);
    for (int i = 1; i <= 512; ++i) {
      const BitEntry e1 = cipher.bits(i);
      const BitEntry e2 = cipher.bits(i + 512);
      if (e1.position != e2.position) continue;
      ++found;
      const auto at = static_cast<std::size_t>(e1.position - 1);
      const auto m1 = static_cast<std::uint8_t>(e1.mask);
      const auto m2 = static_cast<std::uint8_t>(e2.mask);
      struct Case {
        std::uint8_t byte, expected;
      };
      // Covers both bits clear, both set, and each one set alone. With masks 1 and 8, byte 1 must
      // become 8, 8 must become 1, and 9 must stay 9; writing the second bit must not undo the
      // first.
      for (const Case c :
           {Case{0, 0},
            Case{static_cast<std::uint8_t>(m1 | m2), static_cast<std::uint8_t>(m1 | m2)},
            Case{m1, m2}, Case{m2, m1}}) {
        Block block = filledBlock(0);
        block[at] = c.byte;
        cipher.bits.transpose(block);
        Block expected = filledBlock(0);
        expected[at] = c.expected;
        EXPECT_EQ(block, expected) << "pair " << i << " byte " << int(c.byte);
      }
    }
  }
}

// Exchanging pairs is its own inverse, which lets decipher use the same transpose call as
// encipher.
TEST(BinTransposition, TwiceRestoresTheBlock) {
  for (const Scrambling mode : {Scrambling::Character, Scrambling::Bit}) {
    KeySet keys = sampleKeys(5);
    const BlockCipher cipher = cipherOf(mode, keys, 2);
    const Block original = randomBlock(11);
    Block block = original;
    cipher.transpose(block);
    // Without this check a transpose that did nothing would pass the test.
    EXPECT_NE(block, original);
    cipher.transpose(block);
    EXPECT_EQ(block, original);
  }
}

TEST(BinTransposition, CharacterPairsExchangeWholeBytes) {
  PositionTable table;
  table.setStart();
  Block block;
  // Each byte holds its own index, so after the exchange its value tells where it came from.
  std::iota(block.begin(), block.end(), std::uint8_t{0});
  table.transpose(block);
  // Start table: P(i) = 129 - i and P(i + 64) = 65 - i pair byte 129 - i with 65 - i.
  for (int i = 1; i <= 64; ++i) {
    // For i = 1, index 127 now holds 63 and index 63 holds 127.
    EXPECT_EQ(block[static_cast<std::size_t>(128 - i)], 64 - i);
    EXPECT_EQ(block[static_cast<std::size_t>(64 - i)], 128 - i);
  }
}

TEST(BinBlockCipher, DecipherUndoesEncipherFromTheSameState) {
  for (const Scrambling mode : {Scrambling::Character, Scrambling::Bit}) {
    for (const Block& original : {randomBlock(1), filledBlock(0), filledBlock(255)}) {
      KeySet start = sampleKeys(21);
      const BlockCipher cipher = cipherOf(mode, start);
      // Deciphering needs the key state from before the encipherment, so each run gets its own
      // copy of start.
      KeySet encodeKeys = start, againKeys = start, decodeKeys = start;
      UseCounts counts;
      Block enciphered = original, again = original;
      cipher.encipher(enciphered, encodeKeys, counts);
      cipher.encipher(again, againKeys, counts);
      EXPECT_EQ(enciphered, again);
      EXPECT_NE(enciphered, original);  // a zero block is enciphered too
      Block back = enciphered;
      cipher.decipher(back, decodeKeys, counts);
      EXPECT_EQ(back, original);
      // Both directions must use up the same draws, or the next block of a longer run would be
      // deciphered with the wrong keys.
      EXPECT_TRUE(sameKeys(encodeKeys, decodeKeys));
      // 128 counting draws: 384 steps, A advanced 128 times.
      EXPECT_EQ(encodeKeys.a, stepped(start.a, 128));
    }
  }
}

// A round trip alone would also succeed with the stages swapped in both directions. Rebuilding
// each result from the single stages fixes the order: substitution first when enciphering,
// transposition first when deciphering.
TEST(BinBlockCipher, StageOrder) {
  for (const Scrambling mode : {Scrambling::Character, Scrambling::Bit}) {
    KeySet start = sampleKeys(31);
    const BlockCipher cipher = cipherOf(mode, start);
    const Block original = randomBlock(4);
    UseCounts counts;

    KeySet k1 = start;
    Block substituted = original;
    byteSubstitution(substituted, k1, counts);
    Block expectedEncipher = substituted;
    cipher.transpose(expectedEncipher);

    KeySet k2 = start;
    Block transposed = original;
    cipher.transpose(transposed);
    Block expectedDecipher = transposed;
    byteSubstitution(expectedDecipher, k2, counts);

    KeySet k3 = start, k4 = start;
    Block e = original, d = original;
    cipher.encipher(e, k3, counts);
    cipher.decipher(d, k4, counts);
    EXPECT_EQ(e, expectedEncipher);
    EXPECT_EQ(d, expectedDecipher);
  }
}

// The output counts see the bytes after the substitution, before the bits move.
TEST(BinBlockCipher, OutputCountsBeforeTheTransposition) {
  KeySet start = sampleKeys(41);
  // Bit mode matters here: exchanging whole bytes keeps the histogram the same, and the last check
  // could not tell the two moments apart.
  const BlockCipher cipher = cipherOf(Scrambling::Bit, start);
  const Block original = randomBlock(6);
  KeySet k1 = start, k2 = start;
  UseCounts substitutionOnly, full;
  Block substituted = original, enciphered = original;
  byteSubstitution(substituted, k1, substitutionOnly);
  cipher.encipher(enciphered, k2, full);
  EXPECT_EQ(full.output, substitutionOnly.output);
  std::array<UseCount, 256> written{};
  for (const auto byte : enciphered) ++written[byte];
  EXPECT_NE(full.output, written);
}

// The forms the record loop uses: a rebuild from draws made ahead, and the
// transpositions from the table's plain arrays, one block or many at once,
// against the tables' own rebuild and transposition.
TEST(BinTablesAhead, ShuffleFromDrawsIsTheRebuild) {
  for (const Scrambling mode : {Scrambling::Character, Scrambling::Bit}) {
    KeySet keys = sampleKeys(21);
    // Copied before cipherOf advances keys, so the draws made ahead match those the rebuilds take.
    KeySet ahead = keys;
    BlockCipher rebuilt = cipherOf(mode, keys, 3);
    BlockCipher shuffled = cipherOf(mode, ahead, 0);
    const int size = mode == Scrambling::Bit ? BitTable::kSize : PositionTable::kSize;
    // The table is not reset between rounds; each shuffle continues from the last, as the three
    // rebuilds do.
    for (int t = 0; t < 3; ++t) {
      std::vector<std::uint16_t> draws;
      for (int i = 0; i < size; ++i) {
        // Draws run from 1 to size, while shuffle is given them from 0. The largest, 1024 - 1 =
        // 1023, fits in 16 bits.
        draws.push_back(static_cast<std::uint16_t>(chainedDraw(ahead, static_cast<std::uint64_t>(size)).r - 1));
      }
      if (mode == Scrambling::Bit) {
        shuffled.bits.shuffle(draws.data());
      } else {
        shuffled.positions.shuffle(draws.data());
      }
    }
    for (int i = 1; i <= PositionTable::kSize; ++i) EXPECT_EQ(shuffled.positions(i), rebuilt.positions(i));
    for (int i = 1; i <= BitTable::kSize; ++i) EXPECT_EQ(shuffled.bits(i), rebuilt.bits(i));
  }
}

TEST(BinTablesAhead, TranspositionsMatchTheTables) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    KeySet keys = sampleKeys(seed);
    // Seeds divisible by 3 give no rebuilds, so the start table is tested along with tables
    // rebuilt once or twice.
    const BlockCipher chars = cipherOf(Scrambling::Character, keys, static_cast<int>(seed % 3));
    const BlockCipher bits = cipherOf(Scrambling::Bit, keys, 1 + static_cast<int>(seed % 2));
    std::uint8_t positions[PositionTable::kSize];
    chars.positions.positions(positions);
    std::uint16_t bitIndex[BitTable::kSize];
    bits.bits.bits(bitIndex);

    const Block original = randomBlock(seed);
    Block byTable = original, byArray = original;
    chars.positions.transpose(byTable);
    transposeBytes(byArray.data(), positions);
    EXPECT_EQ(byArray, byTable) << seed;

    std::vector<Block> blocks(kBitSliceBlocks), expected(kBitSliceBlocks);
    for (std::size_t n = 0; n < kBitSliceBlocks; ++n) {
      blocks[n] = randomBlock(100 * seed + static_cast<std::uint32_t>(n));
      if (n == 3) blocks[n] = filledBlock(255);
      expected[n] = blocks[n];
      // The table's own transpose is the reference for both kernel forms below.
      bits.bits.transpose(expected[n]);
      Block one = blocks[n];
      std::uint8_t* const alone[] = {one.data()};
      plainKernels().transposeBits(alone, 1, bitIndex);
      EXPECT_EQ(one, expected[n]) << seed;
    }
    // All eight at once, and fewer, the rest untouched.
    for (const std::size_t count : {kBitSliceBlocks, std::size_t{1}, std::size_t{5}}) {
      // Transposition works in place, so each count needs fresh copies of the input blocks.
      std::vector<Block> many = blocks;
      std::uint8_t* pointers[kBitSliceBlocks];
      // Pointers are set for all the blocks even when count is smaller, so a kernel that ran past
      // count would change a block and be caught.
      for (std::size_t n = 0; n < kBitSliceBlocks; ++n) pointers[n] = many[n].data();
      kernels().transposeBits(pointers, count, bitIndex);
      for (std::size_t n = 0; n < kBitSliceBlocks; ++n) {
        // With count 5, blocks 0 to 4 must be transposed and the rest must equal their input.
        EXPECT_EQ(many[n], n < count ? expected[n] : blocks[n]) << seed << " block " << n << " of " << count;
      }
    }
  }
}

TEST(BinBlockCipher, WipeClearsBothTables) {
  KeySet keys = sampleKeys();
  BlockCipher cipher = cipherOf(Scrambling::Bit, keys);
  // Fills the position table too, so that wipe has entries to clear in both tables although the
  // cipher runs in bit mode.
  cipher.positions.setStart();
  cipher.wipe();
  // Valid positions start at 1, so a 0 cannot be left over from a start or rebuilt table.
  for (int i = 1; i <= 128; ++i) EXPECT_EQ(cipher.positions(i), 0);
  for (int i = 1; i <= 1024; ++i) EXPECT_EQ(cipher.bits(i), (BitEntry{0, 0}));
}

}  // namespace
}  // namespace qz
