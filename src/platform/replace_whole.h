#pragma once
// A regular file replaced whole: written beside its name, synced and renamed
// over it, so that the name holds the old file or the new one, never part of
// either.

#include <memory>
#include <string>

#include "platform/files.h"

namespace qz {

// The output that replaces the file the name leads to (symbolic links
// followed) when it is closed. A device of that name is written as it is.
std::unique_ptr<TextOutput> replaceWhole(const std::string& name, Permissions permissions);

}  // namespace qz
