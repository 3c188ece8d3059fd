/*
 * Wraps the system calls on open descriptors so that short transfers and interrupted calls are
 * carried on and failures become the program's own stops, except in writeAllOrErrno, which returns
 * the error. On top of these, FdTextOutput gathers CR LF lines in memory and sends them through
 * flush(), which wipes the buffer each time. Gathered text goes out when the buffer fills, when a
 * large block follows it, or at close(); an output destroyed without close() drops what it still
 * holds.
 */
#include "posix/descriptors.h"
#include "posix/file_errors.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "run/error_stop.h"
#include "run/secure_zero.h"

namespace qz {

void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throwFileError(errno, Access::Writing);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

int writeAllOrErrno(int fd, std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Waits without a time limit until the descriptor takes data, then tries the write again. If
      // poll itself fails, the errno returned below is poll's.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return errno;
    }
    // A write that takes nothing makes no progress and would otherwise repeat for ever.
    if (n == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// pread leaves the file position alone, and a read of 0 is the end of the file. For 10 bytes at
// offset 95 of a 100-byte file, 5 are read and 5 set to zero.
void readAt(int fd, std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throwFileError(errno, Access::Reading);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), std::uint8_t{0});
}

void writeAt(int fd, std::uint64_t offset, std::span<const std::uint8_t> in) {
  std::size_t done = 0;
  while (done < in.size()) {
    const ssize_t n =
        ::pwrite(fd, in.data() + done, in.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throwFileError(errno, Access::Writing);
    }
    done += static_cast<std::size_t>(n);
  }
}

FileId idOf(int fd) {
  struct stat st {};
  // A failed fstat gives a default FileId, not a stop.
  if (::fstat(fd, &st) != 0) return {};
  return {st.st_dev, st.st_ino};
}

mode_t fileType(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

namespace {

// Why a pipe or a socket is refused: where a disk file is needed, and where
// a text output (which may be a device) is.
constexpr const char* kPipe = "a pipe, where a disk file is needed";
constexpr const char* kSocket = "a socket, where a disk file is needed";
constexpr const char* kPipeForOutput = "a pipe, where a disk file or device is needed";
constexpr const char* kSocketForOutput = "a socket, where a disk file or device is needed";

}  // namespace

std::string notDiskFile(mode_t type) {
  switch (type) {
    case S_IFDIR: return systemReason(EISDIR);
    case S_IFIFO: return kPipe;
    case S_IFSOCK: return kSocket;
    case S_IFCHR:
    case S_IFBLK: return why::kDevice;
    // Reached also with 0, which fileType returns when fstat fails.
    default: return "not a disk file";
  }
}

int openOrFail(const std::string& name, int flags, mode_t mode, Access access) {
  for (;;) {
    const int fd = ::open(name.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EINTR) throwFileError(errno, access);
  }
}

namespace {

// A text output may be a device, but neither a pipe nor a socket.
std::string notWritable(mode_t type) {
  if (type == S_IFIFO) return kPipeForOutput;
  if (type == S_IFSOCK) return kSocketForOutput;
  return notDiskFile(type);
}

}  // namespace

int openWritable(int folder, const std::string& name) {
  int fd = -1;
  do {
    // Non-blocking, so that a pipe without a reader fails at once with ENXIO instead of hanging
    // here.
    fd = ::openat(folder, name.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ENXIO) {
    // A pipe with no reader, a socket, or a device with nothing behind it.
    struct stat st {};
    // There is no descriptor to ask, so the name is looked up again, a link as itself. A failed
    // lookup gives 0, which leads to the plain ENXIO reason.
    const mode_t type =
        ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? (st.st_mode & S_IFMT) : 0;
    const bool refused = type == S_IFIFO || type == S_IFSOCK;
    throw ErrorStop(msg::kBadFileName, refused ? notWritable(type) : systemReason(ENXIO));
  }
  if (fd < 0) throwFileError(errno, Access::Writing);
  // A pipe that has a reader does open, so the type is tested here as well. Non-blocking mode is
  // dropped once the type is accepted, so that later writes wait instead of failing with EAGAIN.
  const mode_t type = fileType(fd);
  if (type == S_IFDIR || type == S_IFIFO || type == S_IFSOCK) {
    ::close(fd);
    throw ErrorStop(msg::kBadFileName, notWritable(type));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

namespace {

// Lines gathered before a write.
constexpr std::size_t kBuffer = std::size_t{1} << 16;

}  // namespace

FdTextOutput::~FdTextOutput() {
  secureZero(buffer_);
  if (fd_ >= 0) ::close(fd_);
}

void FdTextOutput::writeLine(std::string_view line) {
  buffer_.append(line);
  buffer_.append("\r\n");
  // The last line may carry the buffer past 65536 bytes; it is sent whole, so no line is split
  // between two flushes.
  if (buffer_.size() >= kBuffer) flush();
}

// The text holds its lines' CR LF already: gathered or written as it is.
void FdTextOutput::writeLines(std::string_view text, std::span<const std::uint32_t>) {
  if (text.size() < kBuffer) {
    buffer_.append(text);
    if (buffer_.size() >= kBuffer) flush();
    return;
  }
  // A block of 65536 bytes or more skips the buffer. What was gathered goes first, to keep the
  // lines in order.
  flush();
  if (fd_ < 0) return;
  writeAll(fd_, text.data(), text.size());
  wrote(text.size());
}

void closeWritten(int& fd) {
  if (fd < 0) return;
  const int closing = fd;
  fd = -1;
  if (::close(closing) != 0 && errno != EINTR) throwFileError(errno, Access::Writing);
}

void FdTextOutput::close() {
  if (fd_ < 0) return;
  // Should this throw, fd_ is still set and the destructor closes it.
  flush();
  closeWritten(fd_);
}

std::optional<FileId> FdTextOutput::id() const {
  if (fd_ < 0) return std::nullopt;
  return idOf(fd_);
}

void FdTextOutput::flush() {
  if (fd_ < 0) return;
  try {
    writeAll(fd_, buffer_.data(), buffer_.size());
  } catch (...) {
    // Wiped on failure too, so that a later flush cannot send again text that may be partly out
    // already.
    secureZero(buffer_);
    throw;
  }
  // Told before the wipe, which brings the size to 0.
  wrote(buffer_.size());
  secureZero(buffer_);
}

}  // namespace qz
