#include "platform/launch.h"

#include <unistd.h>

#include <cerrno>

#include "platform/error_stop.h"
#include "platform/files.h"
#include "platform/terminal.h"

extern char** environ;

namespace qz {

std::string executableName(std::string_view programFile) {
  std::string name(programFile);
  if (const auto dot = name.rfind('.'); dot != std::string::npos && name.substr(dot) == ".EXE") {
    name.erase(dot);
  }
  return name;
}

std::filesystem::path runningSuiteDirectory() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path();
  return self.parent_path();
}

void ExecStarter::start(std::string_view programFile) {
  const std::string path = (suiteDirectory_ / executableName(programFile)).string();
  if (::access(path.c_str(), X_OK) != 0) throw ErrorStop(msg::kFileNotFound);
  terminal_.write("\n");
  terminal_.setColours(7, 0, std::nullopt);
  terminal_.clearScreen();
  terminal_.flush();
  std::string arg0 = executableName(programFile);
  char* argv[] = {arg0.data(), nullptr};
  ::execve(path.c_str(), argv, environ);
  throw ErrorStop(errorMessage(errno, true));
}

}  // namespace qz
