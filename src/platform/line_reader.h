#pragma once
// The line rules of text files over a byte stream.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"

namespace qz {

// Reads text lines from a byte stream by the rules of TextInput::readLine.
// The stream is given as a refill function, so the rules are tested (and
// fuzzed) without a file.
class LineReader {
 public:
  // refill writes up to out.size() bytes into out and returns how many; 0 means
  // the end of the stream.
  using Refill = std::function<std::size_t(std::span<char> out)>;
  explicit LineReader(Refill refill, std::size_t bufferSize = 1 << 16);
  ~LineReader();  // the buffer held text that may be secret
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Nothing but NULs left is the end too.
  bool atEnd() { return peek() < 0; }
  // Throws "Input past end" at the end of the stream.
  std::string readLine();
  // TextInput::readLines: the lines cut where they lie in the buffer, a run
  // of characters at a time.
  void readLines(std::string& text, std::vector<std::uint32_t>& ends, std::size_t characters, std::size_t lines);
  // TextInput::readBytes: what the buffer holds beyond the lines read, then
  // the stream itself, straight into out.
  std::size_t readRaw(std::span<char> out);

 private:
  // The next byte that is not a NUL (the NULs before it dropped), or -1 at
  // the end of the stream.
  int peek();
  int next();
  // Appends the next line's characters to text; false at the end of the stream.
  bool appendLine(std::string& text);

  Refill refill_;
  std::string buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool ended_ = false;
};

// A text input whose lines a LineReader cuts from the bytes its refill
// gives: a file, or bytes held in memory.
class ReaderTextInput : public TextInput {
 public:
  explicit ReaderTextInput(LineReader::Refill refill) : reader_(std::move(refill)) {}
  bool atEnd() override { return reader_.atEnd(); }
  std::string readLine() override { return reader_.readLine(); }
  void readLines(std::string& text, std::vector<std::uint32_t>& ends, std::size_t characters,
                 std::size_t lines) override {
    reader_.readLines(text, ends, characters, lines);
  }
  std::optional<std::size_t> readBytes(std::span<char> out) override { return reader_.readRaw(out); }

 private:
  LineReader reader_;
};

}  // namespace qz
