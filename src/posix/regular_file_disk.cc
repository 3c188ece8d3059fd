#include "posix/regular_file_disk.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/named_files.h"
#include "posix/file_errors.h"
#include "posix/record_file.h"
#include "run/error_stop.h"

namespace qz {

namespace {

// The named entry itself, not what a link leads to.
struct stat entryAt(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) throwFileError(errno, Access::Reading);
  return st;
}

// Why an entry that is not a regular file is refused.
std::string notErased(mode_t type) {
  switch (type) {
    case S_IFLNK: return "a symbolic link is not erased";
    case S_IFDIR: return "a folder is not erased";
    case S_IFIFO: return "a pipe is not erased";
    case S_IFSOCK: return "a socket is not erased";
    case S_IFCHR:
    case S_IFBLK: return "a device is not erased";
    default: return "only a regular file is erased";
  }
}

FileId idOf(const struct stat& st) { return FileId{st.st_dev, st.st_ino}; }

constexpr const char* kReplaced = "another file took the name's place meanwhile";

std::string folderOf(const std::string& name) {
  const auto slash = name.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// Whether the process may delete files it does not own from a sticky folder.
bool overridesOwnership() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, caps) != 0) return ::geteuid() == 0;
  return (caps[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) != 0;
}

// An erase whose deletion is then refused would leave the file overwritten
// under its name: the folder must let the user remove the name (write and
// search permission, and in a sticky folder such as /tmp the file or the
// folder must be the user's own).
void ensureDeletable(const std::string& name, const struct stat& file) {
  const std::string folder = folderOf(name);
  const std::string undeletable = "its folder does not let the name be deleted";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    const int error = errno;
    throw ErrorStop(errorMessage(error, Access::Reading), undeletable + ": " + systemReason(error));
  }
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0) throwFileError(errno, Access::Reading);
  const uid_t user = ::geteuid();
  if ((dir.st_mode & S_ISVTX) != 0 && file.st_uid != user && dir.st_uid != user &&
      !overridesOwnership()) {
    throw ErrorStop(msg::kPermissionDenied,
                    undeletable + ": in a sticky folder, only the file's owner may delete it");
  }
}

}  // namespace

std::unique_ptr<RecordFile> RegularFileDisk::openExisting(const std::string& name,
                                                          std::size_t recordSize) {
  return named(concerning(name, [&] { return open(name, recordSize); }), name);
}

std::unique_ptr<RecordFile> RegularFileDisk::open(const std::string& name,
                                                  std::size_t recordSize) {
  opened_.reset();
  if (name.empty()) throw ErrorStop(msg::kFileNotFound, why::kNoName);
  if (name.find('\0') != std::string::npos) throw ErrorStop(msg::kBadFileName, why::kNulInName);
  const struct stat examined = entryAt(name);
  if (!S_ISREG(examined.st_mode)) {
    throw ErrorStop(msg::kBadFileName, notErased(examined.st_mode & S_IFMT));
  }
  ensureDeletable(name, examined);

  // O_NONBLOCK: should a pipe or device take the name's place after the
  // examination, opening it neither waits nor sets a terminal.
  int fd = -1;
  for (;;) {
    fd = ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) break;
    if (errno == EINTR) continue;
    // A link put in its place.
    if (errno == ELOOP) throw ErrorStop(msg::kBadFileName, notErased(S_IFLNK));
    throwFileError(errno, Access::Reading);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    throwFileError(error, Access::Reading);
  }
  if (!S_ISREG(st.st_mode) || idOf(st) != idOf(examined)) {
    ::close(fd);
    throw ErrorStop(msg::kBadFileName, kReplaced);
  }
  opened_ = idOf(examined);
  return recordFileOn(fd, recordSize, static_cast<std::uint64_t>(st.st_size));
}

void RegularFileDisk::remove(const std::string& name) {
  concerning(name, [&] {
    const struct stat now = entryAt(name);
    if (!opened_ || !S_ISREG(now.st_mode) || idOf(now) != *opened_) {
      throw ErrorStop(msg::kBadFileName, kReplaced);
    }
    if (::unlink(name.c_str()) != 0) throwFileError(errno, Access::Reading);
    opened_.reset();
  });
}

std::unique_ptr<EraseDisk> realEraseDisk() { return std::make_unique<RegularFileDisk>(); }

}  // namespace qz
