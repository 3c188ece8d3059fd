#pragma once
// The lines of a text file through the line cipher many at a time: a batch
// of the file's bytes is read (and its stretches summarized) on one thread,
// its lines are cut on the engine's threads (line_cut.h) and laid out as
// they are written, the draws of all its lines (each line's shuffle, then
// its substitution) are made at once by the draw engine, the lines are
// transformed in parallel, the debugging statistics are kept in line order,
// and the batch is written in one call. Every byte, key set and count is
// the same as lineCipher gives one line after another. With more than one
// thread and more than one batch, one thread reads the next batch and
// another writes the last one while a batch is transformed
// (parallel/pipeline.h).

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "keys/key_set.h"
#include "parallel/tuning.h"
#include "platform/files.h"
#include "run/secure_zero.h"
#include "schedule/draw_engine.h"
#include "textcipher/line_cipher.h"
#include "textcipher/line_cut.h"

namespace qz {

// Room for a buffer's worth of elements, not set until written: the parts
// not yet used take no memory. What was written is overwritten before the
// room is given back.
template <typename T>
class Room {
 public:
  Room() = default;
  ~Room() { wipe(); }
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;
  // Room for n; what it held is lost.
  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    wipe();
    data_.reset(new T[n]);
    capacity_ = n;
  }
  // The first n have been written (for the wipe).
  void used(std::size_t n) { touched_ = std::max(touched_, std::min(n, capacity_)); }
  void wipe();
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }

 private:
  std::unique_ptr<T[]> data_;
  std::size_t capacity_ = 0;
  std::size_t touched_ = 0;
};

template <typename T>
void Room<T>::wipe() {
  if (touched_ > 0) secureZero(data_.get(), touched_ * sizeof(T));
  touched_ = 0;
}

// Bytes read and the lines cut from them, not yet written. Blocks pass from
// one thread to another: each keeps to cache lines of its own, so that
// filling one does not slow the threads that read another.
struct alignas(64) LineBlock {
  Room<char> bytes;        // as read, kCutSlack spare bytes after them
  std::size_t read = 0;
  bool cut = false;        // the lines came whole from the input: text and start hold them already
  bool last = false;       // the input ended after these bytes
  std::exception_ptr failure;  // or a read failed after them
  // The stretches the bytes are cut in, each summarized where it was read,
  // and the threads that cut them.
  std::size_t stretches = 1;
  int cutters = 1;
  std::vector<CutSummary> summaries;
  // The lines laid out as written, each followed by CR LF: line i is
  // text[start[i], start[i + 1] - 2).
  Room<char> text;
  Room<std::uint32_t> start;
  std::size_t lines = 0;

  std::size_t size() const { return lines == 0 ? 0 : start.data()[lines]; }
  // The line's characters, line ends left out.
  std::size_t characters() const { return size() - 2 * lines; }
};

class LineBatch {
 public:
  // Bytes read per batch (or characters, from an input that gives whole
  // lines only); a line cut short by a batch's end goes on in the next.
  static constexpr std::size_t kBatchCharacters = kTextBatchCharacters;
  // Line ends per batch at most, so that a batch of short or empty lines
  // takes no more memory than one of ordinary text: the bytes after them
  // go to the next batch.
  static constexpr std::size_t kBatchLines = kTextBatchLines;
  // Bytes for each thread that cuts lines, and characters for each that
  // transforms them.
  static constexpr std::size_t kPieceCharacters = kTextPieceCharacters;

  explicit LineBatch(DrawEngine& engine, std::size_t batchCharacters = kBatchCharacters,
                     std::size_t pieceCharacters = kPieceCharacters, std::size_t batchLines = kBatchLines);
  ~LineBatch();
  LineBatch(const LineBatch&) = delete;
  LineBatch& operator=(const LineBatch&) = delete;

  // A block's lines, laid out as TextOutput::writeLines takes them.
  using WriteLines = std::function<void(std::string_view text, std::span<const std::uint32_t> start)>;

  // Reads the input to its end and calls write for the lines of each batch,
  // transformed, in order. Returns how many lines, as read, held a
  // character outside the printable codes 32 to 126.
  long run(TextInput& input, Direction direction, DebugStatistics debug, KeySet& keys, LineCipherState& state,
           const WriteLines& write);
  // The same, write(line) for each line.
  long run(TextInput& input, Direction direction, DebugStatistics debug, KeySet& keys, LineCipherState& state,
           const std::function<void(std::string_view)>& write);

  // Overwrites every buffer that held text, draws or tables.
  void wipe();

 private:
  // Reads a batch of bytes (or of whole lines, from an input that gives no
  // bytes); a read that fails ends the block, the failure kept with it.
  // `large`, when given, is called as soon as the input proves to hold more
  // than the engine's threads need to pay.
  void fill(TextInput& input, LineBlock& block, const std::function<void()>& large);
  void fillLines(TextInput& input, LineBlock& block, const std::function<void()>& large);
  // The stretches of the bytes read, summarized.
  void summarizeStretches(LineBlock& block);
  // The lines of a block's bytes after the line carried from the block
  // before; a line cut short at the end is carried to the next.
  void cutLines(LineBlock& block);
  // A block's lines through the line cipher: their draws at once, then the
  // lines in parallel, then the debugging counts in line order. Returns how
  // many lines held a character outside the printable codes.
  long transform(LineBlock& block, Direction direction, DebugStatistics debug, KeySet& keys, LineCipherState& state);
  long transformLines(LineBlock& block, Direction direction, DebugStatistics debug, LineCipherState& state);
  // Lines first .. end - 1 of the block; their output counted in `counts`.
  long transformPiece(LineBlock& block, std::size_t first, std::size_t end, Direction direction,
                      DebugStatistics debug, std::array<std::uint64_t, 256>& counts);
  void countCoincidences(const LineBlock& block, LineCipherState& state) const;

  DrawEngine& engine_;
  std::size_t batch_;
  std::size_t piece_;
  std::size_t textRoom_, linesRoom_;
  static constexpr int kBlocks = kTextBlocks;
  LineBlock blocks_[kBlocks];
  Room<std::uint8_t> shuffles_;  // each character's shuffle draw, then its table entry, where it lies in text
  Room<std::uint8_t> draws_;     // each character's substitution draw, where it lies in text
  std::vector<std::array<std::uint64_t, 256>> histograms_;
  std::vector<long> outside_;
  // The line that the last block's end cut short, and where its cutting stood.
  char carried_[256] = {};
  CutState carry_;
  std::vector<CutState> states_;
  bool linesOnly_ = false;  // the input gives no bytes
  std::size_t batchLines_;
  // Bytes read for a batch past its most line ends, for the next; the
  // reading thread's own.
  std::string leftover_;
  bool inputEnded_ = false;
  // Bytes made of whole lines, for an input that gives no bytes.
  std::string lineBytes_;
};

}  // namespace qz
