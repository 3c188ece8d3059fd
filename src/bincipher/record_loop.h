#pragma once
// The record loop of the binary program: records of 512 bytes, each split
// into four blocks of 128 bytes that pass through the block cipher. Records
// move in chunks of many records per read and write, each transformed where
// it was read and written from there; record r is always read before it is
// written, so input and output may be one file. The draws of a whole chunk
// (table rebuilds and substitutions, in their order) are made at once, and
// its blocks are transformed in parallel, each with the table of its record.

#include <cstdint>
#include <memory>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "bincipher/block_cipher.h"
#include "keys/key_set.h"
#include "parallel/tuning.h"
#include "platform/files.h"
#include "run/error_stop.h"
#include "schedule/draw_engine.h"

namespace qz {

inline constexpr int kRecordSize = 512;
inline constexpr int kBlocksPerRecord = kRecordSize / kBlockSize;
// The block count is 16-bit: 32,767 blocks of 128 bytes.
inline constexpr std::uint64_t kLongestInput = kLargestCount * kBlockSize;
// Enciphering fills whole records, and the enciphered file must itself be a
// valid input: 8,191 records at most.
inline constexpr std::uint64_t kLongestEncipherable = 8191ull * kRecordSize;

// Block count NB and record count NR of an input, both 16-bit.
struct Geometry {
  std::int16_t blocks = 0;
  std::int16_t records = 0;
};

// "Overflow" for an input of `length` bytes that is refused. The reason
// names the most that encipher, which is also the most that any
// encipherment makes: beyond the block count's limit a file is refused in
// either direction before the direction is asked.
ErrorStop tooLongInput(std::uint64_t length);

// Throws tooLongInput for an input longer than 4,194,176 bytes.
Geometry fileGeometry(std::uint64_t length);

// Leaves new elements as they are, for a buffer that a read fills first.
template <typename T>
struct Unfilled : std::allocator<T> {
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

// The chunks of records in hand, which the cipher transforms where they
// were read, and what a chunk's draws made ahead: the substitution's draw
// for every byte, the draws of every table rebuild, and the table of every
// record.
struct RecordBuffers {
  std::vector<std::uint8_t, Unfilled<std::uint8_t>> records;
  std::vector<std::uint8_t> masks;
  std::vector<std::uint16_t> shuffles;
  // The tables in the form the mode's transposition takes, one vector for
  // each form (a mode uses the one of its Entry type).
  std::tuple<std::vector<std::uint8_t>, std::vector<std::uint16_t>> tables;
  void wipe();  // overwrites every byte with 0
};

struct RecordLoop {
  Direction direction = Direction::Encode;
  BlockCipher& cipher;
  KeySet& keys;
  UseCounts& counts;
  RecordBuffers& buffers;
  int chunkRecords = kChunkRecords;
  // Makes the draws of each chunk and shares its blocks among its threads;
  // without one, the loop runs on the calling thread alone.
  DrawEngine* engine = nullptr;

  // Writes records 1..NR of the output, rebuilding the table as the mode's
  // schedule says (in bit mode once first, even when there is no record).
  // A run that the engine's thread plan gives threads of its own (reading
  // and writing on one, beside the engine's) lets the output free a file it
  // replaces on one more.
  void run(RecordFile& input, RecordFile& output, Geometry geometry);
};

}  // namespace qz
