#pragma once
// Record files over bytes in memory, with a count of the read and write calls.
// Two files over one Disk are one file opened twice (in place).

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/files.h"

namespace qz::testing {

struct MemoryDisk {
  std::vector<std::uint8_t> bytes;
  int reads = 0;
  int writes = 0;
};

class MemoryRecordFile final : public RecordFile {
 public:
  MemoryRecordFile(MemoryDisk& disk, std::size_t recordSize)
      : disk_(disk), recordSize_(recordSize), length_(disk.bytes.size()) {}

  std::uint64_t length() const override { return length_; }
  void read(std::uint64_t first, std::span<std::uint8_t> out) override {
    ++disk_.reads;
    const std::size_t at = static_cast<std::size_t>(first) * recordSize_;
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    if (at < disk_.bytes.size()) {
      const std::size_t n = std::min(out.size(), disk_.bytes.size() - at);
      std::copy_n(disk_.bytes.begin() + static_cast<std::ptrdiff_t>(at), n, out.begin());
    }
  }
  void write(std::uint64_t first, std::span<const std::uint8_t> in) override {
    ++disk_.writes;
    const std::size_t at = static_cast<std::size_t>(first) * recordSize_;
    if (disk_.bytes.size() < at + in.size()) disk_.bytes.resize(at + in.size());
    std::copy(in.begin(), in.end(), disk_.bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  void sync() override {}
  void close() override {}

 private:
  MemoryDisk& disk_;
  std::size_t recordSize_;
  std::uint64_t length_;
};

}  // namespace qz::testing
