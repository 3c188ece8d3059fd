/*
 * Records a folder tree as a map from relative names to entry states and compares two such maps.
 * Times are not recorded, so a file rewritten with the same bytes and mode counts as untouched.
 */
#include "faults/snapshot.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace qz::faults {

namespace fs = std::filesystem;

namespace {

void add(const fs::path& root, const fs::path& folder, Snapshot& shot) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const fs::path& path = entry.path();
    struct stat st {};
    // An entry gone since it was listed is left out.
    if (::lstat(path.c_str(), &st) != 0) continue;
    // Folders, pipes and sockets keep only their mode, so a folder does not count as changed
    // because an entry was added to it.
    EntryState state;
    state.mode = st.st_mode;
    if (S_ISREG(st.st_mode)) {
      state.size = static_cast<std::uintmax_t>(st.st_size);
      std::ifstream in(path, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      state.contents = bytes.str();
    } else if (S_ISLNK(st.st_mode)) {
      state.contents = fs::read_symlink(path).string();
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
      state.device = st.st_rdev;
    }
    shot[path.lexically_relative(root).string()] = state;
    if (S_ISDIR(st.st_mode)) add(root, path, shot);
  }
}

}  // namespace

Snapshot snapshot(const fs::path& root) {
  Snapshot shot;
  add(root, root, shot);
  return shot;
}

std::set<std::string> touchedBeyond(const Snapshot& before, const Snapshot& after,
                                    const std::set<std::string>& named) {
  std::set<std::string> touched;
  for (const auto& [name, state] : before) {
    const auto now = after.find(name);
    if (now == after.end() || !(now->second == state)) touched.insert(name);
  }
  for (const auto& [name, state] : after) {
    if (!before.contains(name)) touched.insert(name);
  }
  // Last, so that a named file is forgiven whether it was added, removed or changed.
  for (const auto& name : named) touched.erase(name);
  return touched;
}

}  // namespace qz::faults
