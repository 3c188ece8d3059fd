#pragma once
// A sync of the disk that fails for one file: the one whose path holds a
// given piece (".k.key.unfinished-" for the new file that replaces k.key),
// with a given error; every other file is synced as usual.

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

}  // namespace qz::testing
