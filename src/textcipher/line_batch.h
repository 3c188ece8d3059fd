#pragma once
// The lines of a text file through the line cipher many at a time: a batch
// of lines is read, the draws of all its lines (each line's shuffle, then its
// substitution) are made at once by the draw engine, the lines are
// transformed in parallel, the debugging statistics are kept in line order,
// and the lines are written in order. Every byte, key set and count is the
// same as lineCipher gives one line after another. With more than one thread,
// one thread reads the next batch and another writes the last one while a
// batch is transformed (parallel/pipeline.h).

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "schedule/draw_engine.h"
#include "keys/key_set.h"
#include "parallel/tuning.h"
#include "platform/files.h"
#include "textcipher/line_cipher.h"

namespace qz {

// Lines read and not yet written: their characters one after another, and
// the plan of their draws, made where they were read. Blocks pass from one
// thread to another: each keeps to cache lines of its own, so that filling
// one does not slow the threads that read another.
struct alignas(64) LineBlock {
  std::string text;
  std::vector<std::uint32_t> start;  // first character of each line; one more at the end
  bool last = false;                 // the input ended after these lines
  std::exception_ptr failure;        // or a read failed after them
  DrawPlan plan;                     // each non-empty line: its shuffle, its substitution
  std::vector<std::uint32_t> lineOfRuns;  // the line of each pair of runs
  void clear() {
    text.clear();
    start.assign(1, 0);
    last = false;
    failure = nullptr;
    plan.clear();
    lineOfRuns.clear();
  }
  std::size_t lines() const { return start.size() - 1; }
};

class LineBatch {
 public:
  // Characters per batch; a line is never cut between batches.
  static constexpr std::size_t kBatchCharacters = kTextBatchCharacters;
  // Lines per batch at most, so that empty lines too fill a batch.
  static constexpr std::size_t kBatchLines = kTextBatchLines;

  explicit LineBatch(DrawEngine& engine, std::size_t batchCharacters = kBatchCharacters);
  ~LineBatch();
  LineBatch(const LineBatch&) = delete;
  LineBatch& operator=(const LineBatch&) = delete;

  // Reads every line of the input to its end and calls write(line) for each
  // line transformed, in order. Returns how many lines, as read, held a
  // character outside the printable codes 32 to 126.
  long run(TextInput& input, Direction direction, DebugStatistics debug, KeySet& keys, LineCipherState& state,
           const std::function<void(std::string_view)>& write);

  // Overwrites every buffer that held text, draws or tables.
  void wipe();

 private:
  // Reads lines until the block is full or the input ends; a read that
  // fails ends the block, the failure kept with it. `large`, when given, is
  // called as soon as the input proves to hold more than the engine's
  // threads need to pay.
  void fill(TextInput& input, LineBlock& block, const std::function<void()>& large);
  // A block's lines through the line cipher: their draws at once, then the
  // lines in parallel, then the debugging counts in line order. Returns how
  // many lines held a character outside the printable codes.
  long transform(LineBlock& block, Direction direction, DebugStatistics debug, KeySet& keys, LineCipherState& state);
  // Every character's shuffle draw and substitution draw.
  void drawFor(const LineBlock& block, KeySet& keys, LineCipherState& state);
  long transformLines(LineBlock& block, Direction direction, DebugStatistics debug, LineCipherState& state);
  // Lines first .. end - 1 of the block; their output counted in `counts`.
  long transformPiece(LineBlock& block, std::size_t first, std::size_t end, bool encode, DebugStatistics debug,
                      std::array<std::uint64_t, 256>& counts);
  void countCoincidences(const LineBlock& block, LineCipherState& state) const;
  // Room in shuffles_ and draws_ for the draws of so many characters.
  void makeRoomForDraws(std::size_t characters);

  DrawEngine& engine_;
  std::size_t batch_;
  static constexpr int kBlocks = kTextBlocks;
  LineBlock blocks_[kBlocks];
  std::vector<std::uint8_t> shuffles_;    // each character's shuffle draw, then its table entry
  std::vector<std::uint8_t> draws_;       // each character's substitution draw
  std::vector<std::array<std::uint64_t, 256>> histograms_;
  std::vector<long> outside_;
};

}  // namespace qz
