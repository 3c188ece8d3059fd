#pragma once
// A regular file replaced whole: written to a new file beside its name
// (".NAME.unfinished-XXXXXX", owner-only while written), synced and renamed
// over it, so that the name holds the old file or the new one, never part of
// either. The old file's folder must let a file be made in it.

#include <memory>
#include <optional>
#include <string>

#include "platform/files.h"
#include "posix/descriptors.h"

namespace qz {

// The output that replaces the file the name leads to (symbolic links
// followed as FilePlace follows them) when it is closed. A device of that
// name is written as it is.
std::unique_ptr<TextOutput> replaceWhole(const std::string& name, Permissions permissions,
                                         OutputMode mode, const SyncFunction& sync);

// A record file, written from empty, that replaces the file the name leads
// to when it is closed; its bits are those of Permissions::Normal. Regular
// files only: a device, folder or pipe is "Bad file name".
std::unique_ptr<RecordFile> replaceWholeRecords(const std::string& name, std::size_t recordSize,
                                                const SyncFunction& sync);

// Where a file of the name would be made: its folder and its name there.
// nullopt when the name leads to something already, or to no folder.
struct NewPlace {
  FileId folder;
  std::string base;
  bool operator==(const NewPlace&) const = default;
};
std::optional<NewPlace> newPlaceOf(const std::string& name);

}  // namespace qz
