#include "platform/replace_whole.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptors.h"
#include "platform/error_stop.h"
#include "platform/signals.h"

namespace qz {

namespace {

// Where a name lies: its folder (empty for the current one, else ending in
// '/'), and the name within it.
struct Place {
  std::string folder;
  std::string base;
};

Place placeOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The folder entry is made durable too; a file system that cannot sync a
// folder has nothing more to do.
void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A regular file replaced whole. The lines go to a new file beside it
// (created exclusively, owner-only while written), which is synced and
// renamed over the name on close. Until then the old file is untouched; a
// failure, or an end before close, removes the new file.
class ReplacingOutput final : public FdTextOutput {
 public:
  ReplacingOutput(const std::string& target, mode_t mode) : FdTextOutput(-1), target_(target) {
    const Place place = placeOf(target);
    // Short enough beside any name the folder can hold.
    temp_ = place.folder + "." + place.base.substr(0, 200) + ".XXXXXX";
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) {
      const int error = errno;
      temp_.clear();
      throwFileError(error, Access::Writing);
    }
    if (::fchmod(fd_, mode) != 0) {
      const int error = errno;
      discard();
      throwFileError(error, Access::Writing);
    }
  }
  ~ReplacingOutput() override { discard(); }

  void close() override {
    if (temp_.empty()) return;
    try {
      flush();
      if (::fsync(fd_) != 0) throwFileError(errno, Access::Writing);
      const int fd = fd_;
      fd_ = -1;
      if (::close(fd) != 0 && errno != EINTR) throwFileError(errno, Access::Writing);
      if (::rename(temp_.c_str(), target_.c_str()) != 0) throwFileError(errno, Access::Writing);
    } catch (...) {
      discard();
      throw;
    }
    temp_.clear();
    syncFolder(placeOf(target_).folder);
    held_.release();
  }

 private:
  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    held_.release();
  }

  // First: interrupts wait from before the new file exists until it is
  // renamed or removed, so none can leave a half-written file or a stray one.
  HeldEndingSignals held_;
  std::string target_;
  std::string temp_;
};

// The file a name leads to, symbolic links followed as opening does: a
// replaced file keeps the links that lead to it.
std::string linkTarget(const std::string& name) {
  std::string path = name;
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string to(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= to.size()) throw ErrorStop(msg::kBadFileName);
    to.resize(static_cast<std::size_t>(n));
    path = to.front() == '/' ? to : placeOf(path).folder + to;
  }
  throw ErrorStop(msg::kBadFileName);  // a loop of links
}

mode_t creationMask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace

std::unique_ptr<TextOutput> replaceWhole(const std::string& name, Permissions permissions) {
  const std::string target = linkTarget(name);
  if (placeOf(target).base.empty()) throw ErrorStop(msg::kBadFileName);
  const bool ownerOnly = permissions == Permissions::OwnerOnly;
  mode_t mode = ownerOnly ? 0600 : 0644 & ~creationMask();
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      // A device is written as it is; its own mode is never touched.
      return std::make_unique<FileTextOutput>(openWritable(target, 0, 0), false);
    }
    // A file that may not be written is not replaced either.
    ::close(openOrFail(target, O_WRONLY | O_NONBLOCK, 0, Access::Writing));
    if (!ownerOnly) mode = st.st_mode & 0777;
  } else if (errno != ENOENT) {
    throwFileError(errno, Access::Writing);
  }
  return std::make_unique<ReplacingOutput>(target, mode);
}

}  // namespace qz
