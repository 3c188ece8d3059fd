#include "platform/line_reader.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/line_scan.h"
#include "run/error_stop.h"
#include "run/secure_zero.h"

namespace qz {

LineReader::LineReader(Refill refill, std::size_t bufferSize)
    : refill_(std::move(refill)), buffer_(std::max<std::size_t>(bufferSize, 1), '\0') {}

LineReader::~LineReader() { secureZero(buffer_); }

int LineReader::peek() {
  for (;;) {
    if (pos_ == len_) {
      if (ended_) return -1;
      pos_ = 0;
      len_ = refill_(std::span<char>(buffer_.data(), buffer_.size()));
      if (len_ == 0) {
        ended_ = true;
        return -1;
      }
    }
    // NULs are dropped as if the stream did not hold them: they never cut a
    // line, part a CR from its LF, stand between a piece of 255 and its line
    // end, or make a line at the end of the stream.
    while (pos_ < len_ && buffer_[pos_] == '\0') ++pos_;
    if (pos_ < len_) return static_cast<unsigned char>(buffer_[pos_]);
  }
}

int LineReader::next() {
  const int c = peek();
  if (c >= 0) ++pos_;
  return c;
}

bool LineReader::appendLine(std::string& text) {
  if (peek() < 0) return false;
  std::size_t length = 0;
  for (;;) {
    if (peek() < 0) return true;  // the stream ends the line
    // The characters up to the next CR, LF or NUL go in at once, never more
    // than the line has room for.
    const char* run = buffer_.data() + pos_;
    const std::size_t most = std::min(len_ - pos_, kMaxLine - length);
    const std::size_t n = ordinaryRun(run, most);
    text.append(run, n);
    length += n;
    pos_ += n;
    if (length == kMaxLine) {
      // A line of exactly 255 characters keeps its own line end, NULs or no
      // NULs before it.
      const int after = peek();
      if (after == '\r') {
        next();
        if (peek() == '\n') next();
      } else if (after == '\n') {
        next();
      }
      return true;
    }
    if (n == most) continue;  // the buffer ran out: refill
    const char c = buffer_[pos_++];
    if (c == '\n') return true;
    if (c == '\r') {
      if (peek() == '\n') next();
      return true;
    }
    // A NUL: peek() drops it and those after it.
  }
}

std::string LineReader::readLine() {
  std::string line;
  if (!appendLine(line)) throw ErrorStop(msg::kInputPastEnd);
  return line;
}

std::size_t LineReader::readRaw(std::span<char> out) {
  if (out.empty()) return 0;
  if (pos_ < len_) {
    const std::size_t n = std::min(len_ - pos_, out.size());
    std::copy_n(buffer_.data() + pos_, n, out.data());
    pos_ += n;
    return n;
  }
  if (ended_) return 0;
  const std::size_t n = refill_(out);
  if (n == 0) ended_ = true;
  return n;
}

void LineReader::readLines(std::string& text, std::vector<std::uint32_t>& ends, std::size_t characters,
                           std::size_t lines) {
  for (std::size_t n = 0; n < lines && text.size() < characters; ++n) {
    const std::size_t before = text.size();
    try {
      if (!appendLine(text)) return;
    } catch (...) {
      text.resize(before);  // the line the failed read cut short is not delivered
      throw;
    }
    ends.push_back(static_cast<std::uint32_t>(text.size()));
  }
}

}  // namespace qz
