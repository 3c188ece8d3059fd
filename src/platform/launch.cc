/*
 * Turns program names into paths inside the suite's folder; an empty folder path carries a failed
 * lookup from suiteDirectoryOf to suiteFile, which makes it a stop.
 */
#include "platform/launch.h"

#include "run/error_stop.h"

namespace qz {

std::string executableName(std::string_view programFile) {
  std::string name(programFile);
  // Only a final upper-case ending is cut: "A.EXE" gives "A", while "A.exe" stays whole.
  if (const auto dot = name.rfind('.'); dot != std::string::npos && name.substr(dot) == ".EXE") {
    name.erase(dot);
  }
  return name;
}

std::filesystem::path suiteDirectoryOf(const std::filesystem::path& selfLink) {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink(selfLink, ec);
  if (ec || !self.is_absolute()) return {};
  return self.parent_path();
}

std::filesystem::path suiteFile(const std::filesystem::path& suiteDirectory,
                                std::string_view name) {
  // An empty path joined to a name would be the bare name, looked up in the current directory.
  if (suiteDirectory.empty()) {
    throw ErrorStop(msg::kFileNotFound, "the folder of the suite's programs could not be found")
        .about(std::string(name));
  }
  return suiteDirectory / name;
}

}  // namespace qz
