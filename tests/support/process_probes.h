#pragma once
// What a test reads of its own process and of the files it made: the threads
// the process has, the permission bits of a file, the creation mask.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace qz::testing {

// The threads of this process, the caller's among them.
inline int processThreads() {
  int n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// The permission bits of a file, the set-id and sticky bits among them.
inline mode_t modeOf(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The creation mask in force (read by setting it, then set back).
inline mode_t creationMask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

}  // namespace qz::testing
