#pragma once
// The disk of the secure erase, through POSIX calls.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/erase_disk.h"
#include "platform/files.h"

namespace qz {

// The real disk, through POSIX calls. The name is examined without following
// a link (lstat), opened with O_NOFOLLOW and no O_CREAT, and the open file
// must be the one examined; before the deletion the name must still lead to
// that file, so a file put in its place meanwhile is not deleted. Its error
// stops concern the name given.
class RegularFileDisk final : public EraseDisk {
 public:
  std::unique_ptr<RecordFile> openExisting(const std::string& name,
                                           std::size_t recordSize) override;
  void remove(const std::string& name) override;

 private:
  std::unique_ptr<RecordFile> open(const std::string& name, std::size_t recordSize);

  std::optional<FileId> opened_;
};

}  // namespace qz
