#include "platform/erase_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_stop.h"

namespace qz {

namespace {

// The named entry itself, not what a link leads to; nullopt when it is not a
// regular file.
std::optional<FileId> regularFileAt(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) throwFileError(errno, true);
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

}  // namespace

std::unique_ptr<RecordFile> RegularFileDisk::openExisting(const std::string& name,
                                                          std::size_t recordSize) {
  opened_.reset();
  if (name.empty()) throw ErrorStop(msg::kFileNotFound);
  if (name.find('\0') != std::string::npos) throw ErrorStop(msg::kBadFileName);
  const auto examined = regularFileAt(name);
  if (!examined) throw ErrorStop(msg::kBadFileName);

  // O_NONBLOCK: should a pipe or device take the name's place after the
  // examination, opening it neither waits nor sets a terminal.
  int fd = -1;
  for (;;) {
    fd = ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) break;
    if (errno == EINTR) continue;
    if (errno == ELOOP) throw ErrorStop(msg::kBadFileName);  // a link put in its place
    throwFileError(errno, true);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throwFileError(error, true);
  }
  if (!S_ISREG(st.st_mode) || FileId{st.st_dev, st.st_ino} != *examined) {
    ::close(fd);
    throw ErrorStop(msg::kBadFileName);
  }
  opened_ = *examined;
  return recordFileOn(fd, recordSize, static_cast<std::uint64_t>(st.st_size));
}

void RegularFileDisk::remove(const std::string& name) {
  const auto now = regularFileAt(name);
  if (!opened_ || !now || *now != *opened_) throw ErrorStop(msg::kBadFileName);
  if (::unlink(name.c_str()) != 0) throwFileError(errno, true);
  opened_.reset();
}

}  // namespace qz
