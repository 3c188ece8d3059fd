/*
 * Starts another program of the suite with posix_spawn, waits for it to end and turns its wait
 * status into one number.
 */
#include "posix/child_program.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "run/error_stop.h"
#include "platform/files.h"
#include "posix/exec_starter.h"
#include "posix/file_errors.h"
#include "platform/launch.h"

extern char** environ;

namespace qz {

int runSuiteProgram(const std::filesystem::path& suiteDirectory, std::string_view programFile,
                    const std::vector<std::string>& arguments) {
  const std::string name = executableName(programFile);
  const std::string path = suiteFile(suiteDirectory, name).string();
  concerning(path, [&] { requireStartable(path); });
  std::vector<std::string> words{name};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once words is complete: growing it later could move the strings and
  // leave argv dangling.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // posix_spawn returns its error number instead of setting errno.
  if (const int error = ::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), environ); error != 0) {
    throw fileError(error, Access::Reading).about(path);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw fileError(errno, Access::Reading).about(path);
  }
  // WEXITSTATUS has a meaning only after a normal exit. A child ended by SIGTERM (15) gives 143.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

}  // namespace qz
