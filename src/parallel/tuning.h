#pragma once
// The sizes that decide how the programs' work is cut and shared among
// threads, together: none changes a byte of output, only the speed and the
// memory. Each says what it trades and the figure that chose it (whole runs
// of bench/speed_compare, medians, on a 15-core machine; see README).
// The draw engine's own sizes are DrawEngine::Tuning.

#include <chrono>
#include <cstddef>

namespace qz {

// The worker pool.
// Spinning before a thread sleeps: a core kept busy against a wake-up from
// the kernel between the jobs of one chunk or batch. FIGURE
inline constexpr auto kPoolSpinTime = std::chrono::microseconds(50);
// Yields between the spinning and the sleep, so that on a busy machine a
// thread that still has work gets the processor. FIGURE
inline constexpr int kPoolYields = 100;

// KVELTAR2's batches of lines.
// Characters per batch: each round of the engine's threads pays a fixed part
// once for more draws, against memory (four batches go round). FIGURE
inline constexpr std::size_t kTextBatchCharacters = std::size_t{1} << 18;
// Lines per batch at most, so that empty lines too fill a batch; a batch of
// lines of 8 characters still fills one.
inline constexpr std::size_t kTextBatchLines = std::size_t{1} << 15;
// Batches going round: one read, one transformed, one written, and one more
// so that the reading runs a batch ahead. FIGURE
inline constexpr int kTextBlocks = 4;
// Characters of a piece of the transformation: a thread pays for this many
// of its own. FIGURE
inline constexpr std::size_t kTextPieceCharacters = std::size_t{1} << 13;
// Pieces for each thread, so that a thread the system holds back delays
// only a small one.
inline constexpr std::size_t kTextPiecesPerThread = 4;

// KVELTAR1's chunks of records.
// Records per chunk (256 KiB): draws made at once and reads and writes as
// large, against memory. FIGURE
inline constexpr int kChunkRecords = 512;
// Chunks going round: one read or written while the other is transformed;
// chunk c + 2 is read into the buffer of chunk c once that is written.
inline constexpr int kChunkBuffers = 2;
// Table entries composed that pay for a thread of their own. FIGURE
inline constexpr std::size_t kTableEntriesPerThread = 2048;
// Table rebuilds below which a chunk's tables are composed one after another
// on the calling thread.
inline constexpr std::size_t kLeastRebuildsInStretches = 4;
// Stretches of rebuilds for each thread.
inline constexpr std::size_t kTableStretchesPerThread = 2;
// Blocks of 128 bytes transformed that pay for a thread of their own. FIGURE
inline constexpr std::size_t kBlocksPerThread = 32;
// Pieces of the blocks for each thread.
inline constexpr std::size_t kBlockPiecesPerThread = 4;

}  // namespace qz
