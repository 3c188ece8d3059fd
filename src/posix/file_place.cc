#include "posix/file_place.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "posix/descriptors.h"
#include "posix/file_errors.h"
#include "run/error_stop.h"

namespace qz {

namespace {

// A path's folder (empty for the current one, else ending in '/') and the
// name within it.
std::pair<std::string, std::string> split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// A folder opened for reading where the user may (so that it can be
// synced), else only as a place: a folder with write and search permission
// alone still takes a file.
std::pair<int, bool> openFolder(int from, const std::string& folder) {
  const char* path = folder.empty() ? "." : folder.c_str();
  for (const int flags : {O_RDONLY, O_PATH}) {
    int fd = -1;
    do {
      fd = ::openat(from, path, flags | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return {fd, flags == O_RDONLY};
    if (errno != EACCES || flags == O_PATH) break;
  }
  throwFileError(errno, Access::Writing);
}

std::string linkText(int folder, const std::string& name) {
  std::string to(PATH_MAX, '\0');
  const ssize_t n = ::readlinkat(folder, name.c_str(), to.data(), to.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= to.size()) {
    throw ErrorStop(msg::kBadFileName, systemReason(n < 0 ? errno : ENAMETOOLONG));
  }
  to.resize(static_cast<std::size_t>(n));
  return to;
}

constexpr int kMostLinks = 40;  // as the system follows them

}  // namespace

FilePlace FilePlace::of(const std::string& name) {
  auto [folder, base] = split(name);
  if (base.empty()) {
    throw ErrorStop(msg::kBadFileName, "a folder's name, ending in /, where a file is needed");
  }
  const auto [fd, readable] = openFolder(AT_FDCWD, folder);
  FilePlace place(fd, readable, std::move(base));
  for (int links = 0;; ++links) {
    struct stat st {};
    if (::fstatat(place.folder_, place.name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return place;
      throwFileError(errno, Access::Writing);
    }
    if (!S_ISLNK(st.st_mode)) return place;
    if (links == kMostLinks) throw ErrorStop(msg::kBadFileName, systemReason(ELOOP));
    place.followLink(st);
  }
}

// The folder's owner and the link's own owner may be trusted with it; in a
// folder where anyone may make a link but only its owner remove it, anyone
// else may not.
void FilePlace::followLink(const struct stat& link) {
  struct stat folder {};
  if (::fstat(folder_, &folder) != 0) throwFileError(errno, Access::Writing);
  const bool shared = (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
  if (shared && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid) {
    throw ErrorStop(msg::kPermissionDenied,
                    "a symbolic link of another user in a sticky folder that all may write to, "
                    "which is not followed");
  }
  const std::string to = linkText(folder_, name_);
  auto [next, base] = split(to);
  if (base.empty()) {
    throw ErrorStop(msg::kBadFileName, "a folder's name, ending in /, where a file is needed");
  }
  if (!next.empty()) {
    const auto [fd, readable] = openFolder(to.front() == '/' ? AT_FDCWD : folder_, next);
    ::close(folder_);
    folder_ = fd;
    readable_ = readable;
  }
  name_ = std::move(base);
}

FilePlace::~FilePlace() {
  if (folder_ >= 0) ::close(folder_);
}

FilePlace::FilePlace(FilePlace&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)), readable_(other.readable_), name_(std::move(other.name_)) {}

FilePlace& FilePlace::operator=(FilePlace&& other) noexcept {
  if (this != &other) {
    if (folder_ >= 0) ::close(folder_);
    folder_ = std::exchange(other.folder_, -1);
    readable_ = other.readable_;
    name_ = std::move(other.name_);
  }
  return *this;
}

std::optional<struct stat> FilePlace::file() const {
  struct stat st {};
  if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return st;
  if (errno != ENOENT) throwFileError(errno, Access::Writing);
  return std::nullopt;
}

FileId FilePlace::folderId() const { return idOf(folder_); }

int FilePlace::syncFolder(const SyncFunction& sync) const { return readable_ ? sync(folder_) : 0; }

}  // namespace qz
