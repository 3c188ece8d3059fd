#include "posix/replace_whole.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "posix/descriptors.h"
#include "posix/file_errors.h"
#include "posix/record_file.h"
#include "posix/signals.h"
#include "run/error_stop.h"

namespace qz {

namespace {

// Where a path lies: its folder (empty for the current one, else ending in
// '/'), and the name within it.
struct Location {
  std::string folder;
  std::string base;
};

Location locationOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

const char* folderPath(const Location& at) { return at.folder.empty() ? "." : at.folder.c_str(); }

// The folder entry is made durable too. Best effort: the file has its name
// by then, and a file system that cannot sync a folder has nothing to do.
void syncFolder(const Location& at, const SyncFunction& sync) {
  const int fd = ::open(folderPath(at), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  sync(fd);
  ::close(fd);
}

// The file that a rename over `target` would free, held open so that the
// rename only takes its name: -1 when there is none to free, or too little
// to be worth a thread.
int heldForFreeing(const std::string& target) {
  // Below this the freeing takes well under the thread's start.
  constexpr off_t kWorthAThread = 1 << 20;
  const int fd = ::open(target.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_size >= kWorthAThread) {
    return fd;
  }
  ::close(fd);
  return -1;
}

// Frees the held file on a thread of its own: freeing a file waits for the
// disk where it discards the freed blocks (about 1.5 ms for 4 MB), which
// the rest of the run then overlaps. The thread does nothing else; the
// program's end waits for it, since a process ends only once all its
// threads have.
void freeOnAThread(int fd) {
  try {
    const HeldEndingSignals hold;  // inherited by the thread: a signal reaches the program's own
    std::thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);  // no thread to be had: here, then
  }
}

mode_t creationMask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The bits the new file gets, from the file it replaces (if any).
mode_t finalMode(Permissions permissions, const std::optional<struct stat>& replaced) {
  if (permissions == Permissions::OwnerOnly) return 0600;
  if (replaced) return replaced->st_mode & 0777;
  return permissions == Permissions::OwnerOnlyWhenNew ? 0600 : 0644 & ~creationMask();
}

// The new file beside a target, from its creation until it has replaced the
// target or is removed. It is made owner-only and gets its final bits just
// before the rename. While it is written, an ending signal must not leave it
// behind: a short write (ReplaceWhole) holds the signals back from before
// the file exists until it is renamed or removed; a long one has the signal
// handler remove it, and holds the signals back only while it is synced and
// renamed.
class NewFile {
 public:
  NewFile(const std::string& target, mode_t mode, OutputMode writing, const SyncFunction& sync)
      : target_(target), mode_(mode), sync_(sync) {
    if (writing == OutputMode::ReplaceWhole) {
      held_.emplace();
      create();
    } else {
      const HeldEndingSignals creating;
      create();
      removed_.emplace(temp_);
    }
  }
  ~NewFile() { discard(); }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  int fd() const { return fd_; }

  // The disk is set to work on what has been written up to `end` while the
  // rest is made.
  void wrote(std::uint64_t end) { writeback_.wrote(fd_, end); }

  void sync() {
    if (sync_(fd_) != 0) throwFileError(errno, Access::Writing);
  }

  // Durable first, then in the name's place: after a power cut the name
  // holds the old file or the whole new one.
  void commit() {
    if (temp_.empty()) return;
    const HeldEndingSignals committing;
    int replaced = -1;
    try {
      if (::fchmod(fd_, mode_) != 0) throwFileError(errno, Access::Writing);
      if (sync_(fd_) != 0) throwFileError(errno, Access::Writing);
      const int fd = fd_;
      fd_ = -1;
      if (::close(fd) != 0 && errno != EINTR) throwFileError(errno, Access::Writing);
      if (freeOnAThread_) replaced = heldForFreeing(target_);
      if (::rename(temp_.c_str(), target_.c_str()) != 0) throwFileError(errno, Access::Writing);
    } catch (...) {
      if (replaced >= 0) ::close(replaced);
      discard();
      throw;
    }
    temp_.clear();
    removed_.reset();
    if (replaced >= 0) freeOnAThread(replaced);
    syncFolder(locationOf(target_), sync_);
    held_.reset();
  }

  void freeReplacedOnAThread() { freeOnAThread_ = true; }

  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    removed_.reset();
    held_.reset();
  }

 private:
  void create() {
    const Location at = locationOf(target_);
    // Short enough beside any name the folder can hold; a user who finds
    // one after a run was killed sees what it is.
    temp_ = at.folder + "." + at.base.substr(0, 200) + ".unfinished-XXXXXX";
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) {
      const int error = errno;
      temp_.clear();
      throwFileError(error, Access::Writing);
    }
  }

  std::optional<HeldEndingSignals> held_;
  std::optional<RemovedOnEndingSignal> removed_;
  std::string target_;
  std::string temp_;
  mode_t mode_;
  SyncFunction sync_;
  int fd_ = -1;
  EarlyWriteback writeback_;
  bool freeOnAThread_ = false;
};

class ReplacingOutput final : public FdTextOutput {
 public:
  ReplacingOutput(const std::string& target, mode_t mode, OutputMode writing,
                  const SyncFunction& sync)
      : FdTextOutput(-1), file_(target, mode, writing, sync) {
    fd_ = file_.fd();
  }
  // The descriptor is the new file's: it closes it, and removes the file.
  ~ReplacingOutput() override { fd_ = -1; }

  void close() override {
    if (fd_ < 0) return;
    try {
      flush();
    } catch (...) {
      fd_ = -1;
      file_.discard();
      throw;
    }
    fd_ = -1;
    file_.commit();
  }

 private:
  void wrote(std::size_t bytes) override { file_.wrote(written_ += bytes); }

  NewFile file_;
  std::uint64_t written_ = 0;
};

class ReplacingRecordFile final : public RecordFile {
 public:
  ReplacingRecordFile(const std::string& target, mode_t mode, std::size_t recordSize,
                      const SyncFunction& sync)
      : file_(target, mode, OutputMode::ReplaceStreamed, sync), recordSize_(recordSize) {}

  std::uint64_t length() const override { return 0; }
  void read(std::uint64_t first, std::span<std::uint8_t> out) override {
    readAt(file_.fd(), first * recordSize_, out);
  }
  void write(std::uint64_t first, std::span<const std::uint8_t> in) override {
    writeAt(file_.fd(), first * recordSize_, in);
    file_.wrote(first * recordSize_ + in.size());
  }
  void sync() override { file_.sync(); }
  std::optional<FileId> id() const override {
    if (file_.fd() < 0) return std::nullopt;
    return idOf(file_.fd());
  }
  void close() override { file_.commit(); }
  void freeReplacedOnAThread() override { file_.freeReplacedOnAThread(); }

 private:
  NewFile file_;
  std::size_t recordSize_;
};

// The target of a name to be replaced, and the file there now: nullopt
// when there is none. A folder or a name ending in '/' is "Bad file name".
std::optional<struct stat> replacedFile(const std::string& target) {
  if (locationOf(target).base.empty()) {
    throw ErrorStop(msg::kBadFileName, "a folder's name, ending in /, where a file is needed");
  }
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) return st;
  if (errno != ENOENT) throwFileError(errno, Access::Writing);
  return std::nullopt;
}

// A file that may not be written is not replaced either.
void requireWritable(const std::string& target) {
  ::close(openOrFail(target, O_WRONLY | O_NONBLOCK, 0, Access::Writing));
}

// The file a name leads to, symbolic links followed as opening does.
std::string linkTarget(const std::string& name) {
  std::string path = name;
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string to(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= to.size()) {
      throw ErrorStop(msg::kBadFileName, systemReason(n < 0 ? errno : ENAMETOOLONG));
    }
    to.resize(static_cast<std::size_t>(n));
    path = to.front() == '/' ? to : locationOf(path).folder + to;
  }
  throw ErrorStop(msg::kBadFileName, systemReason(ELOOP));  // a loop of links
}

}  // namespace

std::optional<NewPlace> newPlaceOf(const std::string& name) {
  std::string target;
  try {
    target = linkTarget(name);
  } catch (const ErrorStop&) {
    return std::nullopt;
  }
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 || errno != ENOENT) return std::nullopt;
  const Location at = locationOf(target);
  if (at.base.empty() || ::stat(folderPath(at), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::nullopt;
  }
  return NewPlace{{st.st_dev, st.st_ino}, at.base};
}

std::unique_ptr<TextOutput> replaceWhole(const std::string& name, Permissions permissions,
                                         OutputMode mode, const SyncFunction& sync) {
  const std::string target = linkTarget(name);
  const auto replaced = replacedFile(target);
  if (replaced && !S_ISREG(replaced->st_mode)) {
    // A device is written as it is; its own mode is never touched.
    return std::make_unique<FdTextOutput>(openWritable(target));
  }
  if (replaced) requireWritable(target);
  return std::make_unique<ReplacingOutput>(target, finalMode(permissions, replaced), mode, sync);
}

std::unique_ptr<RecordFile> replaceWholeRecords(const std::string& name, std::size_t recordSize,
                                                const SyncFunction& sync) {
  const std::string target = linkTarget(name);
  const auto replaced = replacedFile(target);
  if (replaced && !S_ISREG(replaced->st_mode)) {
    throw ErrorStop(msg::kBadFileName, notDiskFile(replaced->st_mode & S_IFMT));
  }
  if (replaced) requireWritable(target);
  return std::make_unique<ReplacingRecordFile>(target, finalMode(Permissions::Normal, replaced),
                                               recordSize, sync);
}

}  // namespace qz
