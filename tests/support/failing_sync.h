#pragma once
// A sync of the disk that fails for one file: the one whose path holds a
// given piece (".k.key.unfinished-" for the new file that replaces k.key),
// or for one folder, with a given error; every other file is synced as
// usual. And one that records what it syncs.

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "posix/descriptors.h"

namespace qz::testing {

// The path of an open descriptor.
inline std::string pathOf(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string path(PATH_MAX, '\0');
  const ssize_t n = ::readlink(link.c_str(), path.data(), path.size());
  path.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return path;
}

inline SyncFunction failingSyncOf(std::string piece, int error) {
  return [piece = std::move(piece), error](int fd) {
    if (pathOf(fd).find(piece) == std::string::npos) return ::fsync(fd);
    errno = error;
    return -1;
  };
}

// The piece of the new file's path that replaces `name`.
inline std::string newFileOf(const std::string& name) { return "/." + name + ".unfinished-"; }

inline bool isFolder(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// Fails for the folders whose path ends with `end` ("/sub").
inline SyncFunction failingFolderSyncOf(std::string end, int error) {
  return [end = std::move(end), error](int fd) {
    if (!isFolder(fd) || !pathOf(fd).ends_with(end)) return ::fsync(fd);
    errno = error;
    return -1;
  };
}

// A sync as the disk was asked for it: the path of what was synced, its
// permission bits then and, for a folder, the names it held then.
struct Synced {
  std::string path;
  bool folder = false;
  mode_t mode = 0;
  std::set<std::string> names;
};

// Syncs as usual, and adds each sync to `record`.
inline SyncFunction recordingSync(std::vector<Synced>& record) {
  return [&record](int fd) {
    Synced synced;
    synced.path = pathOf(fd);
    synced.folder = isFolder(fd);
    struct stat st {};
    if (::fstat(fd, &st) == 0) synced.mode = st.st_mode & 07777;
    if (synced.folder) {
      for (const auto& e : std::filesystem::directory_iterator(synced.path)) synced.names.insert(e.path().filename());
    }
    record.push_back(std::move(synced));
    return ::fsync(fd);
  };
}

}  // namespace qz::testing
