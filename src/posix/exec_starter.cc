/*
 * Replaces the running program with another one of the suite. The path is built and checked first,
 * then the screen is reset and flushed, and only then does execve take over the process; a failure
 * before or after the reset becomes an error stop.
 */
#include "posix/exec_starter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/colours.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "posix/descriptors.h"
#include "posix/file_errors.h"
#include "run/error_stop.h"

extern char** environ;

namespace qz {

std::filesystem::path runningSuiteDirectory() { return suiteDirectoryOf("/proc/self/exe"); }

// The reasons exec would fail, found while the screen is still as it was.
void requireStartable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throwFileError(errno, Access::Reading);
  if (!S_ISREG(st.st_mode)) throw ErrorStop(msg::kBadFileName, notDiskFile(st.st_mode & S_IFMT));
  // AT_EACCESS tests with the effective user and group, as exec does.
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) {
    throwFileError(errno, Access::Reading);
  }
}

void ExecStarter::start(std::string_view programFile) {
  const std::string path = suiteFile(suiteDirectory_, executableName(programFile)).string();
  concerning(path, [&] { requireStartable(path); });
  terminal_.write("\n");
  terminal_.setColours(kDefaultForeground, kDefaultBackground, std::nullopt);
  terminal_.clearScreen();
  // Text still buffered here would be lost when execve replaces the process image.
  terminal_.flush();
  std::string arg0 = executableName(programFile);
  char* argv[] = {arg0.data(), nullptr};
  ::execve(path.c_str(), argv, environ);
  throw fileError(errno, Access::Reading).about(path);
}

}  // namespace qz
