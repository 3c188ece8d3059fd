#pragma once
// Where a name leads for writing: the folder that holds the file, held
// open, and the file's name in it. What is then done there (the new file
// made beside the name, the rename over it, the folder's sync) stays in
// that folder whatever becomes of the path meanwhile, and a path as long as
// the system takes still leaves room for a name beside it.
//
// Symbolic links are followed as the system follows them where it guards
// shared folders (fs.protected_symlinks, whatever its setting here): a link
// in a sticky folder that anyone may write to, such as /tmp, is followed
// only when it is the user's own or the folder owner's. Another user's link
// there would make the user write wherever that user chose.

#include <sys/stat.h>

#include <optional>
#include <string>

#include "platform/files.h"
#include "posix/descriptors.h"

namespace qz {

class FilePlace {
 public:
  // The place the name leads to, links followed; a name that leads to no
  // file yet is the place where one would be made. A missing folder is
  // "Path not found", another user's link in a shared sticky folder
  // "Permission denied", a name ending in '/' "Bad file name".
  static FilePlace of(const std::string& name);

  ~FilePlace();
  FilePlace(FilePlace&& other) noexcept;
  FilePlace& operator=(FilePlace&& other) noexcept;
  FilePlace(const FilePlace&) = delete;
  FilePlace& operator=(const FilePlace&) = delete;

  int folder() const { return folder_; }
  const std::string& name() const { return name_; }
  // The file there now, not followed should it have become a link; nullopt
  // when there is none.
  std::optional<struct stat> file() const;
  FileId folderId() const;
  // Makes the folder's entries durable (the name of a file just renamed
  // there), through `sync`: 0, or -1 and errno. A folder that the user may
  // not read cannot be opened to be synced, and has nothing done (0).
  int syncFolder(const SyncFunction& sync) const;

 private:
  FilePlace(int folder, bool readable, std::string name)
      : folder_(folder), readable_(readable), name_(std::move(name)) {}
  void followLink(const struct stat& link);

  int folder_ = -1;
  bool readable_ = false;  // opened for reading, and so for a sync
  std::string name_;
};

}  // namespace qz
