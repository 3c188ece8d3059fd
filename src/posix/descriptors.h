#pragma once
// Files and devices on open descriptors: the calls every file of the disk
// layer shares, and text written to a descriptor a buffer at a time.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "posix/file_errors.h"

namespace qz {

// Makes the writes to a descriptor durable as fsync(2) does: 0, or -1 and errno.
using SyncFunction = std::function<int(int fd)>;

// Writes every byte, again after an interrupted call; a failure stops the
// program with its message.
void writeAll(int fd, const char* data, std::size_t size);
// Writes all of the text without throwing: 0, or the errno of the write that
// failed. A descriptor made non-blocking by another program sharing it is
// waited for.
int writeAllOrErrno(int fd, std::string_view text) noexcept;
// The bytes at an offset: past the end of the file they read as zeros.
void readAt(int fd, std::uint64_t offset, std::span<std::uint8_t> out);
void writeAt(int fd, std::uint64_t offset, std::span<const std::uint8_t> in);
FileId idOf(int fd);
// Closes a descriptor that was written to, and sets it to -1 first, so
// that it is closed once however the close ends; a failure (a write the
// system had delayed) stops the program. Nothing for -1.
void closeWritten(int& fd);
// The S_IFMT bits of the open file, 0 when they cannot be had.
mode_t fileType(int fd);
// Why a file of that type is refused where a disk file is needed.
std::string notDiskFile(mode_t type);
// open() again after an interrupted call; a failure stops the program.
int openOrFail(const std::string& name, int flags, mode_t mode, Access access);
// A device, pipe or folder (the name in the folder open as `folder`, not
// followed should it be a link) opened for writing as it is, without
// waiting for a reader: a pipe (with or without one) and a folder are "Bad
// file name".
int openWritable(int folder, const std::string& name);

// Buffered text output to a file descriptor, lines ended by CR LF.
class FdTextOutput : public TextOutput {
 public:
  explicit FdTextOutput(int fd) : fd_(fd) {}
  ~FdTextOutput() override;

  void writeLine(std::string_view line) override;
  // Written as they are, after what the buffer holds.
  void writeLines(std::string_view text, std::span<const std::uint32_t> start) override;
  void close() override;
  std::optional<FileId> id() const override;

 protected:
  // The buffer is cleared after every write: it may hold a key file.
  void flush();
  // Told of every write, the bytes it wrote.
  virtual void wrote(std::size_t /*bytes*/) {}

  int fd_;
  std::string buffer_;
};

}  // namespace qz
