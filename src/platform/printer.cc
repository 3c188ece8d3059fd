/*
 * Opens the printer as a text output: either a file that is appended to, or an lp process fed
 * through a pipe. For lp, closing the output also waits for the process, and its exit status
 * decides whether the printing succeeded. Stops from opening the file, or from writing to or
 * closing the pipe, are turned into the one device message.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptors.h"
#include "platform/error_stop.h"

extern char** environ;

namespace qz {

namespace {

// The `lp` command, fed through a pipe; its failure means no printer.
class LpPrinterOutput final : public FdTextOutput {
 public:
  LpPrinterOutput(int fd, pid_t pid) : FdTextOutput(fd), pid_(pid) {}
  ~LpPrinterOutput() override {
    // Still positive only when close() has not reaped the process. The pipe is closed before the
    // wait, because lp reads until its input ends and would otherwise never exit.
    if (pid_ > 0) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  void writeLine(std::string_view line) override {
    try {
      FdTextOutput::writeLine(line);
    } catch (const ErrorStop&) {
      throw ErrorStop(msg::kDeviceUnavailable);
    }
  }
  void close() override {
    try {
      FdTextOutput::close();
    } catch (const ErrorStop&) {
      // The process is collected even when the close fails, so that no zombie is left behind.
      reap();
      throw ErrorStop(msg::kDeviceUnavailable);
    }
    if (!reap()) throw ErrorStop(msg::kDeviceUnavailable);
  }

 private:
  bool reap() {
    // Already reaped: a second close finds nothing to wait for and counts as success.
    if (pid_ <= 0) return true;
    int status = 0;
    const pid_t pid = pid_;
    // Cleared before the wait, so that the destructor cannot wait again for a process number the
    // system may have given to another.
    pid_ = -1;
    // A signal can interrupt the wait; only that error is worth another try.
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  pid_t pid_;
};

std::unique_ptr<TextOutput> openLp() {
  int fds[2];
  // Close-on-exec keeps the pipe's write end out of lp, which would otherwise hold its own input
  // open and never see the end. The copy made on standard input below does not inherit the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw ErrorStop(msg::kDeviceUnavailable);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char arg0[] = "lp";
  char* argv[] = {arg0, nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, "lp", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  // posix_spawnp returns its error number, so the result is compared with zero and errno is not
  // consulted.
  if (rc != 0) {
    ::close(fds[1]);
    throw ErrorStop(msg::kDeviceUnavailable);
  }
  return std::make_unique<LpPrinterOutput>(fds[1], pid);
}

}  // namespace

std::unique_ptr<TextOutput> openPrinter(const std::optional<std::string>& printerFile) {
  if (!printerFile) return openLp();
  int fd = -1;
  try {
    // Printed key files are for the owner's eyes only.
    fd = openOrFail(*printerFile, O_WRONLY | O_CREAT | O_APPEND, 0600, Access::Writing);
  } catch (const ErrorStop&) {
    throw ErrorStop(msg::kDeviceUnavailable);
  }
  return std::make_unique<FdTextOutput>(fd);
}

}  // namespace qz
