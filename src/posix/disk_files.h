#pragma once
// The file system of the real disk.

#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/files.h"
#include "posix/descriptors.h"

namespace qz {

// The real disk. The printer is the `lp` command, or the file named by
// QZSUITE_PRINTER, to which every print job is appended. Files are made
// durable through `sync` (a test gives one that fails). An error stop from
// a call, or from a call on the file it returned, concerns the name as it
// was given (ErrorStop::concern), whatever file the disk was writing.
// Text read from a descriptor the caller opened, by the rules of any text
// file; it closes the descriptor.
std::unique_ptr<TextInput> textInputOn(int fd);

class DiskFileSystem final : public FileSystem {
 public:
  DiskFileSystem();  // reads the printer setting
  explicit DiskFileSystem(std::optional<std::string> printerFile, SyncFunction sync = ::fsync)
      : printerFile_(std::move(printerFile)), sync_(std::move(sync)) {}

  std::unique_ptr<TextOutput> openTextOutput(const std::string& name, Permissions permissions,
                                             OutputMode mode) override;
  std::unique_ptr<TextInput> openTextInput(const std::string& name) override;
  std::unique_ptr<RecordFile> openRecordFile(const std::string& name, std::size_t recordSize,
                                             RecordAccess access) override;
  void requireExisting(const std::string& name) override;
  void remove(const std::string& name) override;
  std::optional<FileId> identify(const std::string& name) override;
  bool sameFile(const std::string& a, const std::string& b) override;

 private:
  std::unique_ptr<TextOutput> openOutput(const std::string& name, Permissions permissions,
                                         OutputMode mode);
  std::unique_ptr<TextInput> openInput(const std::string& name);
  std::unique_ptr<RecordFile> openRecords(const std::string& name, std::size_t recordSize,
                                          RecordAccess access);

  std::optional<std::string> printerFile_;
  SyncFunction sync_ = ::fsync;
};

}  // namespace qz
