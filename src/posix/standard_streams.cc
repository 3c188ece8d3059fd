/*
 * Serves the name "-" from descriptors 0 and 1. Text streams and record output work on a duplicate
 * from copyOf, while readAll, recordInput and write use the descriptor itself and leave it open.
 * Record input is read whole into memory before a RecordFile is made of it; record output goes
 * straight to the descriptor, so StreamedRecords takes records only in rising order without gaps.
 * Input bytes are treated as secret: a buffer outgrown or given up on an error is wiped.
 */
#include "posix/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "platform/named_files.h"
#include "posix/descriptors.h"
#include "posix/disk_files.h"
#include "posix/file_errors.h"
#include "run/error_stop.h"
#include "run/secure_zero.h"

namespace qz {

namespace {

// The copy is numbered 3 or higher, so it never takes the place of a standard descriptor that
// happens to be closed, and close-on-exec keeps it out of programs started later by exec.
int copyOf(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) throwFileError(errno, fd == STDIN_FILENO ? Access::Reading : Access::Writing);
  return copy;
}

// Appends what the descriptor gives, up to `most` bytes in all; false at
// its end.
bool readSome(int fd, std::string& bytes, std::size_t most) {
  constexpr std::size_t kRead = 256u << 10;
  const std::size_t at = bytes.size();
  const std::size_t want = std::min(kRead, most - at);
  // Grown by doubling, the secret bytes are wiped from each buffer left.
  if (bytes.capacity() < at + want) {
    // Reserving first lets the assignment copy into the new buffer without another allocation, and
    // the wipe must come before the move, which gives up the old buffer.
    std::string bigger;
    bigger.reserve(std::max(2 * bytes.capacity(), at + want));
    bigger = bytes;
    secureZero(bytes);
    bytes = std::move(bigger);
  }
  bytes.resize(at + want);
  for (;;) {
    const ssize_t n = ::read(fd, bytes.data() + at, want);
    if (n >= 0) {
      bytes.resize(at + static_cast<std::size_t>(n));
      return n > 0;
    }
    if (errno != EINTR) {
      secureZero(bytes);
      throwFileError(errno, Access::Reading);
    }
  }
}

// The size test keeps readSome from being called with no room left, where a read of 0 bytes would
// look like the end of input.
std::string readAllOf(int fd, std::size_t most) {
  std::string bytes;
  while (bytes.size() < most && readSome(fd, bytes, most)) {
  }
  return bytes;
}

class StreamedRecords final : public RecordFile {
 public:
  StreamedRecords(int fd, std::size_t recordSize) : fd_(fd), recordSize_(recordSize) {}
  ~StreamedRecords() override {
    if (fd_ >= 0) ::close(fd_);
  }
  std::uint64_t length() const override { return written_; }
  void read(std::uint64_t, std::span<std::uint8_t>) override {
    throw std::logic_error("standard output is not read");
  }
  // With records of 100 bytes and two written, written_ is 200 and only first = 2 passes.
  void write(std::uint64_t first, std::span<const std::uint8_t> in) override {
    // A stream takes its bytes in order only.
    if (first * recordSize_ != written_) throw std::logic_error("records to standard output out of order");
    writeAll(fd_, reinterpret_cast<const char*>(in.data()), in.size());
    written_ += in.size();
  }
  // A pipe or terminal has nothing to make durable; a file has.
  void sync() override {
    if (fileType(fd_) == S_IFREG && ::fsync(fd_) != 0) throwFileError(errno, Access::Writing);
  }
  std::optional<FileId> id() const override {
    if (fd_ < 0 || fileType(fd_) != S_IFREG) return std::nullopt;
    return idOf(fd_);
  }
  void close() override { closeWritten(fd_); }

 private:
  int fd_;
  std::size_t recordSize_;
  std::uint64_t written_ = 0;
};

}  // namespace

// Their stops concern "-", the name the command line gave them.
const std::string kName(kStandardStream);

std::unique_ptr<TextInput> ProcessStreams::textInput() {
  return named(concerning(kName, [] { return textInputOn(copyOf(STDIN_FILENO)); }), kName);
}

std::unique_ptr<TextOutput> ProcessStreams::textOutput() {
  return named(concerning(kName, [] { return std::unique_ptr<TextOutput>(std::make_unique<FdTextOutput>(copyOf(STDOUT_FILENO))); }), kName);
}

std::string ProcessStreams::readAll() {
  // With the limit at half of max_size, the doubling in readSome stays within what a string can
  // hold.
  return concerning(kName, [] { return readAllOf(STDIN_FILENO, std::string().max_size() / 2); });
}

std::unique_ptr<RecordFile> ProcessStreams::recordInput(std::size_t recordSize, std::uint64_t most) {
  // One byte over the limit is asked for, to tell a full input from one too long: with most =
  // 1000, a size of 1001 is the overflow.
  std::string bytes = concerning(kName, [&] { return readAllOf(STDIN_FILENO, static_cast<std::size_t>(most) + 1); });
  if (bytes.size() > most) {
    secureZero(bytes);
    throw ErrorStop(msg::kOverflow, "more than " + grouped(most) + " bytes").about(kName);
  }
  return heldRecords(std::move(bytes), recordSize);
}

std::unique_ptr<RecordFile> ProcessStreams::recordOutput(std::size_t recordSize) {
  return named(concerning(kName, [&] {
                 return std::unique_ptr<RecordFile>(std::make_unique<StreamedRecords>(copyOf(STDOUT_FILENO), recordSize));
               }),
               kName);
}

void ProcessStreams::write(std::string_view text) {
  concerning(kName, [&] { writeAll(STDOUT_FILENO, text.data(), text.size()); });
}

std::optional<FileId> ProcessStreams::outputFile() {
  struct stat st {};
  if (::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

}  // namespace qz
