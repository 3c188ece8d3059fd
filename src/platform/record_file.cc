/*
 * Reads and writes fixed-size records in place on a descriptor that is already open, turning a
 * record number into a byte offset. The object owns the descriptor from construction and gives it
 * up in close() or the destructor, with -1 marking it as gone. Each transfer names its own offset,
 * so reads and writes may come in any order and depend on no file position.
 */
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/descriptors.h"
#include "platform/files.h"

namespace qz {

namespace {

class DiskRecordFile final : public RecordFile {
 public:
  DiskRecordFile(int fd, std::size_t recordSize, std::uint64_t length)
      : fd_(fd), recordSize_(recordSize), length_(length) {}
  ~DiskRecordFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::uint64_t length() const override { return length_; }

  // Records count from 0. With 128-byte records in a 300-byte file, record 2 starts at 256: 44
  // bytes are read and the other 84 become zeros.
  void read(std::uint64_t first, std::span<std::uint8_t> out) override {
    std::uint64_t offset = first * recordSize_;
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n =
          ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        throwFileError(errno, Access::Reading);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), std::uint8_t{0});
  }

  void write(std::uint64_t first, std::span<const std::uint8_t> in) override {
    const std::uint64_t offset = first * recordSize_;
    std::size_t done = 0;
    while (done < in.size()) {
      const ssize_t n =
          ::pwrite(fd_, in.data() + done, in.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        throwFileError(errno, Access::Writing);
      }
      done += static_cast<std::size_t>(n);
    }
  }

  void sync() override {
    if (::fsync(fd_) != 0) throwFileError(errno, Access::Writing);
  }

  std::optional<FileId> id() const override {
    if (fd_ < 0) return std::nullopt;
    return idOf(fd_);
  }

  void close() override {
    if (fd_ < 0) return;
    const int fd = fd_;
    // Cleared before the call, so that a failed close is not repeated by the destructor on a
    // number that may since belong to another file.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throwFileError(errno, Access::Writing);
  }

 private:
  int fd_;
  std::size_t recordSize_;
  std::uint64_t length_;
};

}  // namespace

std::unique_ptr<RecordFile> recordFileOn(int fd, std::size_t recordSize, std::uint64_t length) {
  return std::make_unique<DiskRecordFile>(fd, recordSize, length);
}

}  // namespace qz
