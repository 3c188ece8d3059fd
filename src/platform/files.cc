/*
 * Tells whether a name to be written is one of the run's own files, and supplies the
 * line-at-a-time bulk read that an input inherits unless it overrides it.
 */
#include "platform/files.h"

#include "run/secure_zero.h"

namespace qz {

bool isDeviceName(std::string_view name) {
  return name == kPrinterName || name == kCassetteName || name == kConsoleName;
}

bool RunFiles::refuses(FileSystem& files, const std::string& name, Guarded guarded) const {
  const auto id = files.identify(name);
  // Without this return, an empty id would compare equal to an input or output that is itself
  // unset.
  if (!id) return false;
  if (name == kPrinterName) return input == id || (output == id && !outputPrinted);
  const bool keyFiles = guarded == Guarded::DataAndKeyFiles;
  return input == id || output == id || (keyFiles && (loadedKeys == id || savedKeys == id));
}

void TextInput::readLines(std::string& text, std::vector<std::uint32_t>& ends, std::size_t characters,
                          std::size_t lines) {
  // The limit is checked before each line, so the last line may carry text past it.
  for (std::size_t n = 0; n < lines && text.size() < characters && !atEnd(); ++n) {
    std::string line = readLine();
    text += line;
    ends.push_back(static_cast<std::uint32_t>(text.size()));
    secureZero(line);
  }
}

}  // namespace qz
