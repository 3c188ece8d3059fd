#pragma once
// The sizes that decide how the programs' work is cut and shared among
// threads, together: none changes a byte of output, only the speed and the
// memory. Each says what it trades and the figures that chose it: whole
// runs of bench/speed_compare on a shared 15-core machine, all cores, as
// the fastest of four medians of 5 rounds (thirteen for the sizes as they
// are, which gave 16 ms for KVELTAR1's 4 MB in either mode, 35 ms for
// KVELTAR2's 10 MB and 282 ms for its 100 MB). That machine's own speed
// changes by a third from one run to another, so a difference smaller than
// that is no difference.

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace qz {

// The draw engine: the defaults of DrawEngine::Tuning (tests make them small
// to reach every edge with few draws). Each was also tried halved and
// doubled with draw_engine_bench (engineTuned: 4M counted draws mapped to
// 95): all the same within the noise, one thread 18 to 27 ms, 15 threads
// 2.9 to 3.0 ms.
// Draws handed to the sink at once: a sink's loop long enough to run in
// vectors, short enough that its states stay in the first-level cache.
inline constexpr std::size_t kDrawPiece = 512;
// Draws per round of the threads: a round's fixed part (waking the threads,
// the prefix of the use counts) paid for more draws, against scratch memory.
inline constexpr std::size_t kDrawBatch = std::size_t{1} << 20;
// Fewest draws worth a thread of their own: below it a batch is drawn on
// the calling thread, so that a small input starts no thread; a round takes
// a thread for each, and the work around it no more threads than that
// (KVELTAR1's tables and blocks). A thread of the round costs its waits and
// wake-ups whatever its share, so past a point more threads give no speed,
// only processor time: with speed_compare --threads, KVELTAR1's 4 MB (a
// round of about 300,000 draws a chunk) takes the same wall time on 8, 11
// and 15 threads and 19.4, 21.6 and 25.9 ms on 8, 6 and 4, for processor
// time 2.1, 2.5 and 2.9 times one thread's on 8, 11 and 15; KVELTAR2's
// rounds (about 500,000 draws) 41 to 42 ms for 10 MB on 11 and 15 threads,
// 49 on 8. 1 << 13 gave KVELTAR1 15 threads; 1 << 15 gives it 9 (and
// KVELTAR2 all 15): the same wall time (1.03 and 0.96 of it in the two
// modes, 15 pairs), 0.84 and 0.77 of the processor time.
inline constexpr std::size_t kDrawsPerThread = std::size_t{1} << 15;
// Draws one thread makes at once: the C states of one block beside the k of
// the next and the j of the one after, so that one chain's waits on memory
// are filled by the others.
inline constexpr std::size_t kDrawBlock = 2048;
// How long a thread left without a stretch of a round watches the stretches
// still handing on their C states before it takes over from one whose
// thread made no step meanwhile (a unit of C states takes a few
// microseconds, the steps of a stretch's B seeds some tens): longer than
// any step of a running thread, far shorter than the milliseconds for
// which the system holds a thread back on a busy machine.
inline constexpr auto kTakeOverTime = std::chrono::microseconds(100);
// Stretches of a round for each thread: a thread that the system holds back
// delays a short one, against the wait of each stretch on the one before.
inline constexpr std::uint64_t kDrawStretchesPerThread = 4;

// The worker pool and the round's stretches. A wake-up from the kernel
// costs the waker about 15 us for each thread and the woken up to 60 us
// before it runs (on the build machine, a virtual one), so a wait spins a
// little first; past the spin the thread sleeps, and a machine kept busy by
// other work gets the core. Measured with the whole runs beside, all 15
// cores, as medians of the ratios to the program before this work in 21 to
// 25 interleaved rounds (KVELTAR1 character mode 4 MB, KVELTAR2 10 MB;
// wall time, processor time), on a machine that other work kept busy (a
// load of 6 to 8) and so with threads held back now and then.
// Spinning before a thread of the pool sleeps between jobs, and before the
// caller sleeps until the last items of its job are done. 50 us with the
// rounds' 50 us: 1.07 and 0.87, 1.18 and 0.90; 20 us: 1.22 and 0.79, 1.25
// and 0.86; 100 us: 1.06 and 0.88, 1.07 and 0.94; none (nor for the
// rounds): 1.96 and 1.16, 2.42 and 1.33.
inline constexpr auto kPoolSpinTime = std::chrono::microseconds(50);
// Spinning, at most, before a stretch of a round that looks back for the
// uses of a stretch before it, which its thread has not published yet,
// makes them itself: no longer than making them would take (as long as its
// own took), and no longer than this. The stretch before was taken first
// and is most often about to publish; one whose thread the system holds
// back then costs the others that spin and the making, never a sleep. In a
// profile of KVELTAR1's 4 MB on an idle machine, a spin of 5 us for every
// look back left 8 % of the processor time in making others' uses and in
// the looks (the stretches taken at once are often a few microseconds from
// publishing); this limit leaves 0.8 %.
inline constexpr auto kLookBackSpinTime = std::chrono::microseconds(50);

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
