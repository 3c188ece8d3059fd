#pragma once
// Files whose error stops name them: every call on the file object is made
// on behalf of the name it was opened by, so that a stop on the way (a
// write to a full disk, a failed sync or rename, a read error) concerns
// that name, as the user gave it, and not the new file being written or
// the file a link leads to.

#include <memory>
#include <string>

#include "platform/files.h"

namespace qz {

std::unique_ptr<TextOutput> named(std::unique_ptr<TextOutput> file, const std::string& name);
std::unique_ptr<TextInput> named(std::unique_ptr<TextInput> file, const std::string& name);
std::unique_ptr<RecordFile> named(std::unique_ptr<RecordFile> file, const std::string& name);

}  // namespace qz
