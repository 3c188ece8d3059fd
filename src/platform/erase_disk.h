#pragma once
// The disk as the secure erase needs it: an existing regular file opened for
// overwriting in place, and its deletion. Only the name's own file is ever
// touched: a symbolic link, a folder, a device, a pipe or a socket is refused,
// and nothing is ever created.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/files.h"

namespace qz {

class EraseDisk {
 public:
  virtual ~EraseDisk() = default;
  // A missing name (or an empty one) is "File not found"; a name that is not
  // a regular file of its own is "Bad file name"; a name that its folder
  // does not let the user delete is "Permission denied", before anything is
  // written.
  virtual std::unique_ptr<RecordFile> openExisting(const std::string& name,
                                                   std::size_t recordSize) = 0;
  // Deletes the name of the file opened last.
  virtual void remove(const std::string& name) = 0;
};

// The real disk of this system (posix/regular_file_disk.h).
std::unique_ptr<EraseDisk> realEraseDisk();

}  // namespace qz
