#pragma once
// The printer "LPT1:": the `lp` command, or a file to which every print job
// is appended.

#include <memory>
#include <optional>
#include <string>

#include "platform/files.h"

namespace qz {

// Appends to printerFile when there is one, else prints through `lp`; a
// printer that cannot be reached is "Device unavailable".
std::unique_ptr<TextOutput> openPrinter(const std::optional<std::string>& printerFile);

}  // namespace qz
