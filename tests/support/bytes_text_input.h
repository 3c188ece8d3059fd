#pragma once
// A text input over bytes in memory, read as a file is: its lines cut by the
// line reader's rules, its bytes given as they are to a caller that cuts
// them itself; a read from byte `failAt` on fails.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/files.h"
#include "platform/line_reader.h"
#include "run/error_stop.h"

namespace qz::testing {

class BytesTextInput final : public TextInput {
 public:
  explicit BytesTextInput(std::string bytes, std::size_t buffer = 1 << 16, std::size_t failAt = SIZE_MAX)
      : bytes_(std::move(bytes)),
        failAt_(failAt),
        reader_(
            [this](std::span<char> out) {
              if (offset_ >= failAt_) throw ErrorStop("Device I/O error");
              const std::size_t n = std::min({out.size(), bytes_.size() - offset_, failAt_ - offset_});
              std::copy_n(bytes_.data() + offset_, n, out.data());
              offset_ += n;
              return n;
            },
            buffer) {}
  bool atEnd() override { return reader_.atEnd(); }
  std::string readLine() override { return reader_.readLine(); }
  std::optional<std::size_t> readBytes(std::span<char> out) override { return reader_.readRaw(out); }
  std::optional<std::uint64_t> size() const override { return bytes_.size(); }
  void close() override {}

 private:
  std::string bytes_;
  std::size_t failAt_;
  std::size_t offset_ = 0;
  LineReader reader_;
};

}  // namespace qz::testing
