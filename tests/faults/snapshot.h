#pragma once
// What a folder holds, entry by entry (kind, size, mode, contents, link
// target), to tell which files a run touched.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace qz::faults {

struct EntryState {
  mode_t mode = 0;  // kind and permission bits
  std::uintmax_t size = 0;
  dev_t device = 0;      // of a device node
  std::string contents;  // of a file; the target of a link
  bool operator==(const EntryState&) const = default;
};

// Relative name to state, links not followed.
using Snapshot = std::map<std::string, EntryState>;

Snapshot snapshot(const std::filesystem::path& root);

// The names added, removed or changed between two snapshots, except those
// the dialogue named.
std::set<std::string> touchedBeyond(const Snapshot& before, const Snapshot& after,
                                    const std::set<std::string>& named = {});

}  // namespace qz::faults
