#include "posix/replace_whole.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include "posix/descriptors.h"
#include "posix/file_errors.h"
#include "posix/file_place.h"
#include "posix/record_file.h"
#include "posix/signals.h"
#include "run/error_stop.h"

namespace qz {

namespace {

// The file that a rename over the place's name would free, held open so
// that the rename only takes its name: -1 when there is none to free, or
// too little to be worth a thread.
int heldForFreeing(const FilePlace& place) {
  // Below this the freeing takes well under the thread's start.
  constexpr off_t kWorthAThread = 1 << 20;
  const int fd = ::openat(place.folder(), place.name().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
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

// What mkstemp puts in place of its XXXXXX: six letters or digits, random.
std::string randomLetters() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint8_t bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No random bytes yet (early in a boot): the time and the process differ enough.
    static std::atomic<std::uint64_t> made{0};
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t mixed = (static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 30) ^
                           static_cast<std::uint64_t>(now.tv_sec)) * 0x9E3779B97F4A7C15ull + made++;
    for (auto& b : bytes) {
      b = static_cast<std::uint8_t>(mixed >> 56);
      mixed *= 0x9E3779B97F4A7C15ull;
    }
  }
  std::string letters;
  for (const std::uint8_t b : bytes) letters += kLetters[b % (sizeof kLetters - 1)];
  return letters;
}

// The new file beside a target, from its creation until it has replaced the
// target or is removed. It is made owner-only and gets its final bits only
// once its contents are durable, just before the rename: a run killed
// before leaves a file that only the user may read. While it is written, an
// ending signal must not leave it behind: a short write (ReplaceWhole)
// holds the signals back from before the file exists until it is renamed or
// removed; a long one has the signal handler remove it, and holds the
// signals back only while it is synced and renamed. The signal of a
// program fault, which cannot wait, has the handler remove it either way.
class NewFile {
 public:
  NewFile(FilePlace place, mode_t mode, OutputMode writing, const SyncFunction& sync)
      : place_(std::move(place)), mode_(mode), sync_(sync) {
    if (writing == OutputMode::ReplaceWhole) held_.emplace();
    const HeldEndingSignals creating;
    create();
    removed_.emplace(place_.folder(), temp_);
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
      sync();
      if (::fchmod(fd_, mode_) != 0) throwFileError(errno, Access::Writing);
      closeWritten(fd_);
      if (freeOnAThread_) replaced = heldForFreeing(place_);
      const int folder = place_.folder();
      if (::renameat(folder, temp_.c_str(), folder, place_.name().c_str()) != 0) {
        throwFileError(errno, Access::Writing);
      }
    } catch (...) {
      if (replaced >= 0) ::close(replaced);
      discard();
      throw;
    }
    temp_.clear();
    removed_.reset();
    if (replaced >= 0) freeOnAThread(replaced);
    syncFolder();
    held_.reset();
  }

  void freeReplacedOnAThread() { freeOnAThread_ = true; }

  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlinkat(place_.folder(), temp_.c_str(), 0);
    temp_.clear();
    removed_.reset();
    held_.reset();
  }

 private:
  void create() {
    // Short enough beside any name the folder can hold; a user who finds
    // one after a run was killed sees what it is.
    const std::string start = "." + place_.name().substr(0, 200) + ".unfinished-";
    constexpr int kTries = 100;
    int error = EEXIST;
    for (int tries = 0; tries < kTries && error == EEXIST; ++tries) {
      temp_ = start + randomLetters();
      fd_ = ::openat(place_.folder(), temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd_ >= 0) return;
      error = errno == EINTR ? EEXIST : errno;
    }
    temp_.clear();
    throwFileError(error, Access::Writing);
  }

  // The folder entry is made durable too. A file system that cannot sync a
  // folder says so and has nothing to do; any other failure is a failed
  // write, though the new file has the name by then.
  void syncFolder() {
    if (place_.syncFolder(sync_) == 0) return;
    const int error = errno;
    if (error == EINVAL || error == ENOTSUP) return;
    throw ErrorStop(errorMessage(error, Access::Writing),
                    systemReason(error) +
                        " in the sync of its folder: the name holds the new file, which a power cut may yet undo");
  }

  std::optional<HeldEndingSignals> held_;
  std::optional<RemovedOnEndingSignal> removed_;
  FilePlace place_;
  std::string temp_;
  mode_t mode_;
  SyncFunction sync_;
  int fd_ = -1;
  EarlyWriteback writeback_;
  bool freeOnAThread_ = false;
};

class ReplacingOutput final : public FdTextOutput {
 public:
  ReplacingOutput(FilePlace place, mode_t mode, OutputMode writing, const SyncFunction& sync)
      : FdTextOutput(-1), file_(std::move(place), mode, writing, sync) {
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
  ReplacingRecordFile(FilePlace place, mode_t mode, std::size_t recordSize, const SyncFunction& sync)
      : file_(std::move(place), mode, OutputMode::ReplaceStreamed, sync), recordSize_(recordSize) {}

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

// A file that may not be written is not replaced either.
void requireWritable(const FilePlace& place) {
  int fd = -1;
  do {
    fd = ::openat(place.folder(), place.name().c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throwFileError(errno, Access::Writing);
  ::close(fd);
}

}  // namespace

std::optional<NewPlace> newPlaceOf(const std::string& name) {
  try {
    const FilePlace place = FilePlace::of(name);
    if (place.file()) return std::nullopt;
    return NewPlace{place.folderId(), place.name()};
  } catch (const ErrorStop&) {
    return std::nullopt;
  }
}

std::unique_ptr<TextOutput> replaceWhole(const std::string& name, Permissions permissions,
                                         OutputMode mode, const SyncFunction& sync) {
  FilePlace place = FilePlace::of(name);
  const auto replaced = place.file();
  if (replaced && !S_ISREG(replaced->st_mode)) {
    // A device is written as it is; its own mode is never touched.
    return std::make_unique<FdTextOutput>(openWritable(place.folder(), place.name()));
  }
  if (replaced) requireWritable(place);
  const mode_t bits = finalMode(permissions, replaced);
  return std::make_unique<ReplacingOutput>(std::move(place), bits, mode, sync);
}

std::unique_ptr<RecordFile> replaceWholeRecords(const std::string& name, std::size_t recordSize,
                                                const SyncFunction& sync) {
  FilePlace place = FilePlace::of(name);
  const auto replaced = place.file();
  if (replaced && !S_ISREG(replaced->st_mode)) {
    throw ErrorStop(msg::kBadFileName, notDiskFile(replaced->st_mode & S_IFMT));
  }
  if (replaced) requireWritable(place);
  const mode_t bits = finalMode(Permissions::Normal, replaced);
  return std::make_unique<ReplacingRecordFile>(std::move(place), bits, recordSize, sync);
}

}  // namespace qz
