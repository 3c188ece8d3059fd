#include "platform/launch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/terminal.h"
#include "posix/descriptors.h"
#include "run/error_stop.h"

extern char** environ;

namespace qz {

std::string executableName(std::string_view programFile) {
  std::string name(programFile);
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

std::filesystem::path runningSuiteDirectory() { return suiteDirectoryOf("/proc/self/exe"); }

std::filesystem::path suiteFile(const std::filesystem::path& suiteDirectory,
                                std::string_view name) {
  if (suiteDirectory.empty()) {
    throw ErrorStop(msg::kFileNotFound, "the folder of the suite's programs could not be found")
        .about(std::string(name));
  }
  return suiteDirectory / name;
}

namespace {

// The reasons exec would fail, found while the screen is still as it was.
void requireStartable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throwFileError(errno, Access::Reading);
  if (!S_ISREG(st.st_mode)) throw ErrorStop(msg::kBadFileName, notDiskFile(st.st_mode & S_IFMT));
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) {
    throwFileError(errno, Access::Reading);
  }
}

}  // namespace

void ExecStarter::start(std::string_view programFile) {
  const std::string path = suiteFile(suiteDirectory_, executableName(programFile)).string();
  concerning(path, [&] { requireStartable(path); });
  terminal_.write("\n");
  terminal_.setColours(kDefaultForeground, kDefaultBackground, std::nullopt);
  terminal_.clearScreen();
  terminal_.flush();
  std::string arg0 = executableName(programFile);
  char* argv[] = {arg0.data(), nullptr};
  ::execve(path.c_str(), argv, environ);
  throw fileError(errno, Access::Reading).about(path);
}

}  // namespace qz
