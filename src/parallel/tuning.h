#pragma once
// The sizes that decide how the programs' work is cut and shared among
// threads, together: none changes a byte of output, only the speed and the
// memory. Each says what it trades and the figures that chose it: whole
// runs of bench/speed_compare on a shared 15-core machine, all cores, as
// the fastest of four medians of 5 rounds (thirteen for the sizes as they
// are, which gave 16 ms for KVELTAR1's 4 MB in either mode, 35 ms for
// KVELTAR2's 10 MB and 282 ms for its 100 MB). That machine's own speed
// changes by a third from one run to another, so a difference smaller than
// that is no difference. The draw engine's own sizes are DrawEngine::Tuning.

#include <chrono>
#include <cstddef>

namespace qz {

// The worker pool.
// Spinning before a thread sleeps: a core kept busy against a wake-up from
// the kernel between the jobs of a chunk or batch. 10 us: the same
// (286 ms for 100 MB); 200 us: slower on a busy machine (354 ms, 42 ms).
inline constexpr auto kPoolSpinTime = std::chrono::microseconds(50);
// Yields between the spinning and the sleep, so that on a busy machine a
// thread that still has work gets the processor. None: the same within the
// noise (281 ms, 37 ms); kept for the busy machine it is meant for.
inline constexpr int kPoolYields = 100;

// KVELTAR2's batches of lines.
// Characters per batch: each round of the engine's threads pays its fixed
// part once for more draws, against memory (four batches go round) and the
// first batch, read before anything is drawn. 1 << 17: 356 ms for 100 MB,
// 42 ms for 10 MB; 1 << 19: 262 ms, 45 ms.
inline constexpr std::size_t kTextBatchCharacters = std::size_t{1} << 18;
// Lines per batch at most, so that empty lines too fill a batch: a batch of
// lines of eight characters still fills one.
inline constexpr std::size_t kTextBatchLines = std::size_t{1} << 15;
// Batches going round: one read, one transformed, one written, and one more
// so that the reading runs a batch ahead. Three: 323 ms for 100 MB, 43 ms
// for 10 MB.
inline constexpr int kTextBlocks = 4;
// Characters of a piece of the transformation that pay for a thread of
// their own. 1 << 12 and 1 << 14: the same (280 ms and 276 ms for 100 MB).
inline constexpr std::size_t kTextPieceCharacters = std::size_t{1} << 13;
// Pieces for each thread, so that a thread the system holds back delays
// only a small one, against a piece's own cost. 2 and 8: the same within
// the noise (298 ms and 325 ms for 100 MB, beside 275 ms, in two runs each).
inline constexpr std::size_t kTextPiecesPerThread = 4;

// KVELTAR1's chunks of records.
// Records per chunk (256 KiB): draws made at once and reads and writes as
// large, against memory and what an interrupted run in place leaves half
// done. 256 and 1,024 records: the same (15 to 16 ms).
inline constexpr int kChunkRecords = 512;
// Chunks going round: one read or written while the other is transformed,
// chunk c + 2 read into the buffers of chunk c once that is written. Three:
// the same (16 to 17 ms), for a chunk's more memory.
inline constexpr int kChunkBuffers = 2;
// Table entries composed that pay for a thread of their own. 1,024 and
// 4,096: the same (14 to 16 ms).
inline constexpr std::size_t kTableEntriesPerThread = 2048;
// Table rebuilds below which a chunk's tables are composed one after another
// on the calling thread, whatever the threads: a guard, since two threads'
// entries already take 4 bit tables (1,024 entries) or 32 position tables.
inline constexpr std::size_t kLeastRebuildsInStretches = 4;
// Stretches of rebuilds for each thread: a thread held back delays a shorter
// one, against a join more for each. 1 and 4: the same (15 to 17 ms).
inline constexpr std::size_t kTableStretchesPerThread = 2;
// Blocks of 128 bytes transformed that pay for a thread of their own. 16
// and 64: the same (13 to 15 ms).
inline constexpr std::size_t kBlocksPerThread = 32;
// Pieces of the blocks for each thread, as for the lines. 2 and 8: the same
// within the noise (17 to 20 ms beside 14 ms, in two runs each).
inline constexpr std::size_t kBlockPiecesPerThread = 4;

}  // namespace qz
