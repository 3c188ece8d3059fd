// The block cipher kernels: one block enciphered or deciphered, per mode, and
// the table rebuilds.

#include <benchmark/benchmark.h>

#include "bincipher/block_cipher.h"

namespace qz {
namespace {

// The key indices run from 1, so b[1] is 1000003 and b[2] is 2000006. The unsigned factor makes a
// large product wrap instead of overflowing a signed int.
KeySet benchKeys() {
  KeySet keys;
  keys.a = 20240601;
  for (int i = 1; i <= keys.nB; ++i) keys.b[i] = 1000003u * static_cast<unsigned>(i);
  for (int i = 1; i <= keys.nC; ++i) keys.c[i] = 7000001u * static_cast<unsigned>(i);
  return keys;
}

// The mode, the start and the tables are set once before the loop, so the measured time is that of
// transform alone.
void blockCipher(benchmark::State& state, Scrambling mode, Direction direction) {
  KeySet keys = benchKeys();
  UseCounts counts;
  BlockCipher cipher;
  cipher.mode = mode;
  cipher.setStart();
  cipher.rebuild(keys);
  Block block{};
  // The cast keeps the low byte: i = 7 gives 259, stored as 3.
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 37);
  for (auto _ : state) {
    cipher.transform(direction, block, keys, counts);
    benchmark::DoNotOptimize(block);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kBlockSize);
}

// Here the rebuild itself is inside the loop, and DoNotOptimize keeps the compiler from dropping
// tables that nothing reads.
void tableRebuild(benchmark::State& state, Scrambling mode) {
  KeySet keys = benchKeys();
  BlockCipher cipher;
  cipher.mode = mode;
  cipher.setStart();
  for (auto _ : state) {
    cipher.rebuild(keys);
    benchmark::DoNotOptimize(cipher);
  }
}

BENCHMARK_CAPTURE(blockCipher, character_encipher, Scrambling::Character, Direction::Encode);
BENCHMARK_CAPTURE(blockCipher, character_decipher, Scrambling::Character, Direction::Decode);
BENCHMARK_CAPTURE(blockCipher, bit_encipher, Scrambling::Bit, Direction::Encode);
BENCHMARK_CAPTURE(blockCipher, bit_decipher, Scrambling::Bit, Direction::Decode);
BENCHMARK_CAPTURE(tableRebuild, position_table, Scrambling::Character);
BENCHMARK_CAPTURE(tableRebuild, bit_table, Scrambling::Bit);

}  // namespace
}  // namespace qz
