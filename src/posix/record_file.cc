#include "posix/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "posix/descriptors.h"
#include "posix/file_errors.h"

namespace qz {

void EarlyWriteback::wrote(int fd, std::uint64_t end) {
  constexpr std::uint64_t kStep = 256u << 10;
  if (end < startedTo_ + kStep) return;
  // Only a hint: a disk that takes none is synced all the same.
  ::sync_file_range(fd, static_cast<off_t>(startedTo_), static_cast<off_t>(end - startedTo_),
                    SYNC_FILE_RANGE_WRITE);
  startedTo_ = end;
}

namespace {

class DiskRecordFile final : public RecordFile {
 public:
  DiskRecordFile(int fd, std::size_t recordSize, std::uint64_t length, SyncFunction sync)
      : fd_(fd), recordSize_(recordSize), length_(length), sync_(std::move(sync)) {}
  ~DiskRecordFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::uint64_t length() const override { return length_; }

  std::optional<std::uint64_t> lengthNow() const override {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }

  void read(std::uint64_t first, std::span<std::uint8_t> out) override {
    readAt(fd_, first * recordSize_, out);
  }

  // A rewrite in place goes from the first record to the last, so what it
  // wrote is started on from where the last write left it.
  void write(std::uint64_t first, std::span<const std::uint8_t> in) override {
    writeAt(fd_, first * recordSize_, in);
    writeback_.wrote(fd_, first * recordSize_ + in.size());
  }

  // Every block from the start is allocated, holes of a sparse file too, so
  // that no rewrite of a record can meet a full disk or a size limit.
  void reserve(std::uint64_t length) override {
    if (length == 0) return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throwFileError(errno, Access::Writing);
    const off_t before = st.st_size;
    int error = 0;
    do {
      error = ::posix_fallocate(fd_, 0, static_cast<off_t>(length));
    } while (error == EINTR);
    if (error == 0) return;
    // Back to its old size, should the failed call have grown it.
    if (::fstat(fd_, &st) == 0 && st.st_size != before) {
      [[maybe_unused]] const int ignored = ::ftruncate(fd_, before);
    }
    throwFileError(error, Access::Writing);
  }

  void sync() override {
    if (sync_(fd_) != 0) throwFileError(errno, Access::Writing);
  }

  std::optional<FileId> id() const override {
    if (fd_ < 0) return std::nullopt;
    return idOf(fd_);
  }

  void close() override { closeWritten(fd_); }

 private:
  int fd_;
  std::size_t recordSize_;
  std::uint64_t length_;
  SyncFunction sync_;
  EarlyWriteback writeback_;
};

}  // namespace

std::unique_ptr<RecordFile> recordFileOn(int fd, std::size_t recordSize, std::uint64_t length,
                                         SyncFunction sync) {
  return std::make_unique<DiskRecordFile>(fd, recordSize, length, std::move(sync));
}

}  // namespace qz
