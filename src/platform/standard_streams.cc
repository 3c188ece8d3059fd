/*
 * Serves bytes already held in memory through the text-input and record-file interfaces, so that
 * callers read them as they would a disk file. Each object owns its string, copies parts of it out
 * on request, and overwrites it on close or destruction. After a close, a refill returns 0 and
 * records read as zeros.
 */
#include "platform/standard_streams.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/line_reader.h"
#include "run/secure_zero.h"

namespace qz {

namespace {

class HeldTextInput final : public ReaderTextInput {
 public:
  // The base is built before bytes_, so it may only store this callback, not run it yet.
  explicit HeldTextInput(std::string bytes)
      : ReaderTextInput([this](std::span<char> out) { return refill(out); }), bytes_(std::move(bytes)) {}
  ~HeldTextInput() override { secureZero(bytes_); }
  std::optional<std::uint64_t> size() const override { return bytes_.size(); }
  void close() override {
    secureZero(bytes_);
    // bytes_ is empty now; an old position would make the subtraction in refill wrap round.
    at_ = 0;
  }

 private:
  std::size_t refill(std::span<char> out) {
    const std::size_t n = std::min(out.size(), bytes_.size() - at_);
    std::memcpy(out.data(), bytes_.data() + at_, n);
    at_ += n;
    return n;
  }

  std::string bytes_;
  std::size_t at_ = 0;
};

class HeldRecords final : public RecordFile {
 public:
  HeldRecords(std::string bytes, std::size_t recordSize) : bytes_(std::move(bytes)), recordSize_(recordSize) {}
  ~HeldRecords() override { secureZero(bytes_); }
  std::uint64_t length() const override { return bytes_.size(); }
  void read(std::uint64_t first, std::span<std::uint8_t> out) override {
    // Clamped so that the next subtraction cannot wrap: with 300 bytes and 128-byte records,
    // record 4 gives 512, cut to 300, hence nothing copied and only zeros.
    const std::uint64_t from = std::min<std::uint64_t>(first * recordSize_, bytes_.size());
    const std::size_t n = std::min<std::size_t>(out.size(), bytes_.size() - from);
    std::memcpy(out.data(), bytes_.data() + from, n);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), std::uint8_t{0});
  }
  void write(std::uint64_t, std::span<const std::uint8_t>) override {
    throw std::logic_error("held records are not written");
  }
  void sync() override {}
  void close() override { secureZero(bytes_); }

 private:
  std::string bytes_;
  std::size_t recordSize_;
};

}  // namespace

std::unique_ptr<TextInput> heldTextInput(std::string bytes) {
  return std::make_unique<HeldTextInput>(std::move(bytes));
}

std::unique_ptr<RecordFile> heldRecords(std::string bytes, std::size_t recordSize) {
  return std::make_unique<HeldRecords>(std::move(bytes), recordSize);
}

}  // namespace qz
