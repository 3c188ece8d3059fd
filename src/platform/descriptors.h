#pragma once
// Files and devices on open descriptors: the calls every file of the disk
// layer shares, and text written to a descriptor a buffer at a time.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/files.h"

namespace qz {

// Writes every byte, again after an interrupted call; a failure stops the
// program with its message.
void writeAll(int fd, const char* data, std::size_t size);
FileId idOf(int fd);
// The S_IFMT bits of the open file, 0 when they cannot be had.
mode_t fileType(int fd);
// open() again after an interrupted call; a failure stops the program.
int openOrFail(const std::string& name, int flags, mode_t mode, Access access);
// A device, pipe or folder opened for writing as it is, without waiting for a
// reader: a pipe (with or without one) and a folder are "Bad file name".
int openWritable(const std::string& name, int flags, mode_t mode);

// Buffered text output to a file descriptor, lines ended by CR LF.
class FdTextOutput : public TextOutput {
 public:
  explicit FdTextOutput(int fd) : fd_(fd) {}
  ~FdTextOutput() override;

  void writeLine(std::string_view line) override;
  void close() override;
  std::optional<FileId> id() const override;

 protected:
  // The buffer is cleared after every write: it may hold a key file.
  void flush();

  int fd_;
  std::string buffer_;
};

// A file or device opened where it is.
class FileTextOutput final : public FdTextOutput {
 public:
  FileTextOutput(int fd, bool regular) : FdTextOutput(fd), regular_(regular) {}
  // Only a regular file has contents to empty; a device is written as it is.
  // A file that is empty already is left alone: on some file systems (ext4)
  // a truncation makes the close wait for the data written after it.
  void empty() override;

 private:
  bool regular_;
};

}  // namespace qz
