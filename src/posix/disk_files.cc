/*
 * Turns the names a program uses into open files. Each public open method runs its private
 * counterpart inside concerning() and passes the result through named(), so that a stop carries
 * the name as given. The counterparts sort out special names first; the reading and in-place paths
 * then open without blocking and check the type on the open descriptor, so the file tested is the
 * file used. identify() instead asks by name, without opening anything.
 */
#include "posix/disk_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/line_reader.h"
#include "platform/named_files.h"
#include "posix/descriptors.h"
#include "posix/file_errors.h"
#include "posix/printer.h"
#include "posix/record_file.h"
#include "posix/replace_whole.h"
#include "posix/rewrite_lock.h"
#include "run/error_stop.h"

namespace qz {

namespace {

void checkName(const std::string& name) {
  if (name.empty()) throw ErrorStop(msg::kBadFileName, why::kNoName);
  // c_str() ends at the first NUL, so the system would be given a shorter name than the one asked
  // for.
  if (name.find('\0') != std::string::npos) throw ErrorStop(msg::kBadFileName, why::kNulInName);
  if (name == kCassetteName) throw ErrorStop(msg::kDeviceUnavailable, "no cassette on this system");
}

class FileTextInput final : public ReaderTextInput {
 public:
  // Takes over the descriptor. The callback keeps this object's address, so the object must stay
  // where it was built.
  explicit FileTextInput(int fd)
      : ReaderTextInput([this](std::span<char> out) { return refill(out); }), fd_(fd) {}
  ~FileTextInput() override {
    if (fd_ >= 0) ::close(fd_);
  }
  std::optional<FileId> id() const override {
    if (fd_ < 0) return std::nullopt;
    return idOf(fd_);
  }
  std::optional<std::uint64_t> size() const override {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }
  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  // 0 means the end of the file, and a closed input answers the same. An interrupted read is tried
  // again; it must not pass for an end.
  std::size_t refill(std::span<char> out) {
    if (fd_ < 0) return 0;
    for (;;) {
      const ssize_t n = ::read(fd_, out.data(), out.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throwFileError(errno, Access::Reading);
    }
  }

  int fd_;
};

}  // namespace

std::unique_ptr<TextInput> textInputOn(int fd) { return std::make_unique<FileTextInput>(fd); }

DiskFileSystem::DiskFileSystem() {
  // A setting that is present but empty counts as none.
  if (const char* printer = std::getenv(kPrinterSetting); printer != nullptr && *printer != '\0') {
    printerFile_ = printer;
  }
}

// Each opens on behalf of the name as given, and so does each call on the
// file it returns: a stop on the way names it.

std::unique_ptr<TextOutput> DiskFileSystem::openTextOutput(const std::string& name,
                                                           Permissions permissions,
                                                           OutputMode mode) {
  return named(concerning(name, [&] { return openOutput(name, permissions, mode); }), name);
}

std::unique_ptr<TextInput> DiskFileSystem::openTextInput(const std::string& name) {
  return named(concerning(name, [&] { return openInput(name); }), name);
}

std::unique_ptr<RecordFile> DiskFileSystem::openRecordFile(const std::string& name,
                                                           std::size_t recordSize,
                                                           RecordAccess access) {
  return named(concerning(name, [&] { return openRecords(name, recordSize, access); }), name);
}

std::unique_ptr<TextOutput> DiskFileSystem::openOutput(const std::string& name,
                                                       Permissions permissions, OutputMode mode) {
  checkName(name);
  // Tested before replaceWhole, which would take the printer's name for a file's.
  if (name == kPrinterName) return openPrinter(printerFile_);
  return replaceWhole(name, permissions, mode, sync_);
}

std::unique_ptr<TextInput> DiskFileSystem::openInput(const std::string& name) {
  checkName(name);
  if (name == kPrinterName) throw ErrorStop(msg::kBadFileName, "the printer, which is not read");
  // O_NONBLOCK: a pipe is refused below instead of waiting for a writer.
  const int fd = openOrFail(name, O_RDONLY | O_NONBLOCK, 0, Access::Reading);
  // Owns the descriptor before the type is tested, so that the throw below closes it.
  auto in = std::make_unique<FileTextInput>(fd);
  // A device, pipe or folder could be read for ever, or not at all.
  if (const mode_t type = fileType(fd); type != S_IFREG) {
    throw ErrorStop(msg::kBadFileName, notDiskFile(type));
  }
  return in;
}

std::unique_ptr<RecordFile> DiskFileSystem::openRecords(const std::string& name,
                                                        std::size_t recordSize,
                                                        RecordAccess access) {
  if (isDeviceName(name)) throw ErrorStop(msg::kBadFileName, why::kDevice);
  checkName(name);
  // Leaves before the opens below: a file to be replaced whole is neither opened nor locked here.
  if (access == RecordAccess::ReplaceWhole) return replaceWholeRecords(name, recordSize, sync_);
  // O_NONBLOCK: a pipe of that name is refused below instead of waiting for
  // a writer; it changes nothing for a regular file.
  const int fd = access == RecordAccess::ReadWrite
                     ? openOrFail(name, O_RDWR | O_CREAT | O_NONBLOCK, 0644, Access::Writing)
                     : openOrFail(name, O_RDONLY | O_NONBLOCK, 0, Access::Reading);
  // Zeroed, so that after a failed fstat the type is 0 and the reason given is "not a disk file".
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw ErrorStop(msg::kBadFileName, notDiskFile(st.st_mode & S_IFMT));
  }
  // The length is in bytes, not records. From here the object owns fd, so a throw from
  // lockForRewrite still closes it.
  auto file = recordFileOn(fd, recordSize, static_cast<std::uint64_t>(st.st_size), sync_);
  // Rewritten in place: by this run alone.
  if (access == RecordAccess::ReadWrite) lockForRewrite(fd);
  return file;
}

void DiskFileSystem::requireExisting(const std::string& name) {
  concerning(name, [&] {
    // Comes before checkName, which would report an empty name as a bad one and not as a file not
    // found.
    if (name.empty()) throw ErrorStop(msg::kFileNotFound, why::kNoName);
    checkName(name);
    // O_NONBLOCK: never waits on a pipe.
    const int fd = openOrFail(name, O_RDONLY | O_NONBLOCK, 0, Access::Reading);
    ::close(fd);
  });
}

void DiskFileSystem::remove(const std::string& name) {
  concerning(name, [&] {
    // unlink removes a symbolic link itself, not the file it leads to.
    if (::unlink(name.c_str()) != 0) throwFileError(errno, Access::Reading);
  });
}

// Gives the device and inode numbers of the regular file a name leads to, so that two spellings of
// one file, or a link and its target, match. The printer's name stands for the file set for it. A
// missing file, a folder or a device has no identity here.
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

bool DiskFileSystem::sameFile(const std::string& a, const std::string& b) {
  const auto fileA = identify(a), fileB = identify(b);
  // If only one has an identity they differ, since an empty optional never equals a filled one.
  // With both, "a.txt" and "./a.txt" agree once the file exists.
  if (fileA || fileB) return fileA == fileB;
  if (isDeviceName(a) || isDeviceName(b)) return false;
  // Neither name leads to a regular file, so the places they would take are compared. Without a
  // place for a the answer is false, even if b has none either.
  const auto placeA = newPlaceOf(a);
  return placeA && placeA == newPlaceOf(b);
}

}  // namespace qz
