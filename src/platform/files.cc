#include "platform/files.h"

#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/error_stop.h"
#include "platform/secure_zero.h"
#include "platform/signals.h"

extern char** environ;

namespace qz {

bool isDeviceName(std::string_view name) {
  return name == kPrinterName || name == kCassetteName || name == kConsoleName;
}

std::string errorMessage(int error, Access access) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return access == Access::Reading ? msg::kFileNotFound : "Path not found";
    case EISDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
      return msg::kBadFileName;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return msg::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return msg::kDiskFull;
    case EMFILE:
    case ENFILE:
      return "Too many files";
    default:
      return msg::kDeviceIoError;
  }
}

void throwFileError(int error, Access access) { throw ErrorStop(errorMessage(error, access)); }

namespace {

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

FileId idOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  return {st.st_dev, st.st_ino};
}

void checkName(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) throw ErrorStop(msg::kBadFileName);
  if (name == kCassetteName) throw ErrorStop(msg::kDeviceUnavailable);
}

mode_t fileType(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Buffered text output to a file descriptor, lines ended by CR LF.
class FdTextOutput : public TextOutput {
 public:
  explicit FdTextOutput(int fd) : fd_(fd) {}
  ~FdTextOutput() override {
    secureZero(buffer_);
    if (fd_ >= 0) ::close(fd_);
  }

  void writeLine(std::string_view line) override {
    buffer_.append(line);
    buffer_.append("\r\n");
    if (buffer_.size() >= (1u << 16)) flush();
  }

  void close() override {
    if (fd_ < 0) return;
    flush();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throwFileError(errno, Access::Writing);
  }

  std::optional<FileId> id() const override {
    if (fd_ < 0) return std::nullopt;
    return idOf(fd_);
  }

 protected:
  // The buffer is cleared after every write: it may hold a key file.
  void flush() {
    if (fd_ < 0) return;
    try {
      writeAll(fd_, buffer_.data(), buffer_.size());
    } catch (...) {
      secureZero(buffer_);
      throw;
    }
    secureZero(buffer_);
  }

  int fd_;
  std::string buffer_;
};

class FileTextOutput final : public FdTextOutput {
 public:
  FileTextOutput(int fd, bool regular) : FdTextOutput(fd), regular_(regular) {}
  // Only a regular file has contents to empty; a device is written as it is.
  // A file that is empty already is left alone: on some file systems (ext4)
  // a truncation makes the close wait for the data written after it.
  void empty() override {
    flush();
    if (!regular_) return;
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && st.st_size == 0) return;
    if (::ftruncate(fd_, 0) != 0) throwFileError(errno, Access::Writing);
  }

 private:
  bool regular_;
};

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

// The `lp` command, fed through a pipe; its failure means no printer.
class LpPrinterOutput final : public FdTextOutput {
 public:
  LpPrinterOutput(int fd, pid_t pid) : FdTextOutput(fd), pid_(pid) {}
  ~LpPrinterOutput() override {
    if (pid_ > 0) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  void writeLine(std::string_view line) override {
    try {
      FdTextOutput::writeLine(line);
    } catch (const ErrorStop&) {
      throw ErrorStop(msg::kDeviceUnavailable);
    }
  }
  void close() override {
    try {
      FdTextOutput::close();
    } catch (const ErrorStop&) {
      reap();
      throw ErrorStop(msg::kDeviceUnavailable);
    }
    if (!reap()) throw ErrorStop(msg::kDeviceUnavailable);
  }

 private:
  bool reap() {
    if (pid_ <= 0) return true;
    int status = 0;
    const pid_t pid = pid_;
    pid_ = -1;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  pid_t pid_;
};

std::unique_ptr<TextOutput> openLp() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw ErrorStop(msg::kDeviceUnavailable);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char arg0[] = "lp";
  char* argv[] = {arg0, nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, "lp", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (rc != 0) {
    ::close(fds[1]);
    throw ErrorStop(msg::kDeviceUnavailable);
  }
  return std::make_unique<LpPrinterOutput>(fds[1], pid);
}

class FileTextInput final : public TextInput {
 public:
  explicit FileTextInput(int fd)
      : fd_(fd), reader_([this](std::span<char> out) { return refill(out); }) {}
  ~FileTextInput() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool atEnd() override { return reader_.atEnd(); }
  std::string readLine() override { return reader_.readLine(); }
  void readLines(std::string& text, std::vector<std::uint32_t>& ends, std::size_t characters,
                 std::size_t lines) override {
    reader_.readLines(text, ends, characters, lines);
  }
  std::optional<FileId> id() const override {
    if (fd_ < 0) return std::nullopt;
    return idOf(fd_);
  }
  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::size_t refill(std::span<char> out) {
    if (fd_ < 0) return 0;
    for (;;) {
      const ssize_t n = ::read(fd_, out.data(), out.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throwFileError(errno, Access::Reading);
    }
  }

  int fd_;
  LineReader reader_;
};

class DiskRecordFile final : public RecordFile {
 public:
  DiskRecordFile(int fd, std::size_t recordSize, std::uint64_t length)
      : fd_(fd), recordSize_(recordSize), length_(length) {}
  ~DiskRecordFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::uint64_t length() const override { return length_; }

  void read(std::uint64_t first, std::span<std::uint8_t> out) override {
    std::uint64_t offset = first * recordSize_;
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n =
          ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        throwFileError(errno, Access::Reading);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(done), out.end(), std::uint8_t{0});
  }

  void write(std::uint64_t first, std::span<const std::uint8_t> in) override {
    const std::uint64_t offset = first * recordSize_;
    std::size_t done = 0;
    while (done < in.size()) {
      const ssize_t n =
          ::pwrite(fd_, in.data() + done, in.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        throwFileError(errno, Access::Writing);
      }
      done += static_cast<std::size_t>(n);
    }
  }

  void sync() override {
    if (::fsync(fd_) != 0) throwFileError(errno, Access::Writing);
  }

  std::optional<FileId> id() const override {
    if (fd_ < 0) return std::nullopt;
    return idOf(fd_);
  }

  void close() override {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) throwFileError(errno, Access::Writing);
  }

 private:
  int fd_;
  std::size_t recordSize_;
  std::uint64_t length_;
};

int openOrFail(const std::string& name, int flags, mode_t mode, Access access) {
  for (;;) {
    const int fd = ::open(name.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EINTR) throwFileError(errno, access);
  }
}

// A device, pipe or folder opened for writing as it is, without waiting for a
// reader: a pipe (with or without one) and a folder are "Bad file name".
int openWritable(const std::string& name, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::open(name.c_str(), flags | O_WRONLY | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ENXIO) throw ErrorStop(msg::kBadFileName);  // a pipe with no reader
  if (fd < 0) throwFileError(errno, Access::Writing);
  const mode_t type = fileType(fd);
  if (type == S_IFDIR || type == S_IFIFO || type == S_IFSOCK) {
    ::close(fd);
    throw ErrorStop(msg::kBadFileName);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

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

}  // namespace

bool RunFiles::refuses(FileSystem& files, const std::string& name, Guarded guarded) const {
  const auto id = files.identify(name);
  if (!id) return false;
  if (name == kPrinterName) return input == id;
  const bool keyFiles = guarded == Guarded::DataAndKeyFiles;
  return input == id || output == id || (keyFiles && (loadedKeys == id || savedKeys == id));
}

std::unique_ptr<RecordFile> recordFileOn(int fd, std::size_t recordSize, std::uint64_t length) {
  return std::make_unique<DiskRecordFile>(fd, recordSize, length);
}

void TextInput::readLines(std::string& text, std::vector<std::uint32_t>& ends, std::size_t characters,
                          std::size_t lines) {
  for (std::size_t n = 0; n < lines && text.size() < characters && !atEnd(); ++n) {
    std::string line = readLine();
    text += line;
    ends.push_back(static_cast<std::uint32_t>(text.size()));
    secureZero(line);
  }
}

namespace {

// Bytes a scan may read past the last byte it looks at: the buffer keeps
// them spare, so a vector load never reaches beyond it.
constexpr std::size_t kScanSlack = 16;

// How many of the n bytes at p come before the first CR, LF or NUL (n when
// there is none); p[0 .. n + kScanSlack) may be read.
inline std::size_t ordinaryRun(const char* p, std::size_t n) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  for (std::size_t i = 0; i < n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, nul));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return std::min(n, i + static_cast<std::size_t>(__builtin_ctz(mask)));
  }
  return n;
#else
  std::size_t i = 0;
  while (i < n && p[i] != '\r' && p[i] != '\n' && p[i] != '\0') ++i;
  return i;
#endif
}

}  // namespace

LineReader::LineReader(Refill refill, std::size_t bufferSize)
    : refill_(std::move(refill)), buffer_(std::max<std::size_t>(bufferSize, 1) + kScanSlack, '\0') {}

LineReader::~LineReader() { secureZero(buffer_); }

int LineReader::peek() {
  if (pos_ == len_) {
    if (ended_) return -1;
    pos_ = 0;
    len_ = refill_(std::span<char>(buffer_.data(), buffer_.size() - kScanSlack));
    if (len_ == 0) {
      ended_ = true;
      return -1;
    }
  }
  return static_cast<unsigned char>(buffer_[pos_]);
}

int LineReader::next() {
  const int c = peek();
  if (c >= 0) ++pos_;
  return c;
}

bool LineReader::appendLine(std::string& text) {
  if (peek() < 0) return false;
  std::size_t length = 0;
  for (;;) {
    if (peek() < 0) return true;  // the stream ends the line
    // The characters up to the next CR, LF or NUL go in at once, never more
    // than the line has room for.
    const char* run = buffer_.data() + pos_;
    const std::size_t most = std::min(len_ - pos_, kMaxLine - length);
    const std::size_t n = ordinaryRun(run, most);
    text.append(run, n);
    length += n;
    pos_ += n;
    if (length == kMaxLine) {
      // A line of exactly 255 characters keeps its own line end.
      const int after = peek();
      if (after == '\r') {
        next();
        if (peek() == '\n') next();
      } else if (after == '\n') {
        next();
      }
      return true;
    }
    if (n == most) continue;  // the buffer ran out: refill
    const char c = buffer_[pos_++];
    if (c == '\n') return true;
    if (c == '\r') {
      if (peek() == '\n') next();
      return true;
    }
    // A NUL is dropped.
  }
}

std::string LineReader::readLine() {
  std::string line;
  if (!appendLine(line)) throw ErrorStop(msg::kInputPastEnd);
  return line;
}

void LineReader::readLines(std::string& text, std::vector<std::uint32_t>& ends, std::size_t characters,
                           std::size_t lines) {
  for (std::size_t n = 0; n < lines && text.size() < characters; ++n) {
    const std::size_t before = text.size();
    try {
      if (!appendLine(text)) return;
    } catch (...) {
      text.resize(before);  // the line the failed read cut short is not delivered
      throw;
    }
    ends.push_back(static_cast<std::uint32_t>(text.size()));
  }
}

DiskFileSystem::DiskFileSystem() {
  if (const char* printer = std::getenv(kPrinterSetting); printer != nullptr && *printer != '\0') {
    printerFile_ = printer;
  }
}

std::unique_ptr<TextOutput> DiskFileSystem::openTextOutput(const std::string& name,
                                                           Permissions permissions,
                                                           OutputMode mode) {
  checkName(name);
  if (name == kPrinterName) {
    if (!printerFile_) return openLp();
    int fd = -1;
    try {
      // Printed key files are for the owner's eyes only.
      fd = openOrFail(*printerFile_, O_WRONLY | O_CREAT | O_APPEND, 0600, Access::Writing);
    } catch (const ErrorStop&) {
      throw ErrorStop(msg::kDeviceUnavailable);
    }
    return std::make_unique<FdTextOutput>(fd);
  }
  if (mode == OutputMode::ReplaceWhole) return replaceWhole(name, permissions);
  const mode_t created = permissions == Permissions::OwnerOnly ? 0600 : 0644;
  const int fd = openWritable(name, O_CREAT, created);
  const bool regular = fileType(fd) == S_IFREG;
  auto out = std::make_unique<FileTextOutput>(fd, regular);
  // A file kept owner-only; a device's own mode is never touched.
  if (permissions == Permissions::OwnerOnly && regular && ::fchmod(fd, 0600) != 0) {
    throwFileError(errno, Access::Writing);
  }
  return out;
}

std::unique_ptr<TextInput> DiskFileSystem::openTextInput(const std::string& name) {
  checkName(name);
  if (name == kPrinterName) throw ErrorStop(msg::kBadFileName);
  // O_NONBLOCK: a pipe is refused below instead of waiting for a writer.
  const int fd = openOrFail(name, O_RDONLY | O_NONBLOCK, 0, Access::Reading);
  auto in = std::make_unique<FileTextInput>(fd);
  // A device, pipe or folder could be read for ever, or not at all.
  if (fileType(fd) != S_IFREG) throw ErrorStop(msg::kBadFileName);
  return in;
}

std::unique_ptr<RecordFile> DiskFileSystem::openRecordFile(const std::string& name,
                                                           std::size_t recordSize,
                                                           RecordAccess access) {
  if (isDeviceName(name)) throw ErrorStop(msg::kBadFileName);
  checkName(name);
  // O_NONBLOCK: a pipe of that name is refused below instead of waiting for
  // a writer; it changes nothing for a regular file.
  const int fd = access == RecordAccess::ReadWrite
                     ? openOrFail(name, O_RDWR | O_CREAT | O_NONBLOCK, 0644, Access::Writing)
                     : openOrFail(name, O_RDONLY | O_NONBLOCK, 0, Access::Reading);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw ErrorStop(msg::kBadFileName);
  }
  return recordFileOn(fd, recordSize, static_cast<std::uint64_t>(st.st_size));
}

void DiskFileSystem::requireExisting(const std::string& name) {
  if (name.empty()) throw ErrorStop(msg::kFileNotFound);
  checkName(name);
  // O_NONBLOCK: never waits on a pipe.
  const int fd = openOrFail(name, O_RDONLY | O_NONBLOCK, 0, Access::Reading);
  ::close(fd);
}

void DiskFileSystem::remove(const std::string& name) {
  if (::unlink(name.c_str()) != 0) throwFileError(errno, Access::Reading);
}

std::optional<FileId> DiskFileSystem::identify(const std::string& name) {
  std::string path = name;
  if (name == kPrinterName) {
    if (!printerFile_) return std::nullopt;
    path = *printerFile_;
  } else if (name.empty() || isDeviceName(name)) {
    return std::nullopt;
  }
  // Only a regular file can be replaced; a device is written as it is.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

}  // namespace qz
