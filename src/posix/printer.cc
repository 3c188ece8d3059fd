/*
 * Opens the printer as a text output, either a file opened for appending or a pipe into a spawned
 * `lp`. For `lp`, lines go down the pipe, closing the pipe ends the job, and the child's exit
 * status then decides whether it printed. That is why a bad print job may show only at close(),
 * and why failures on either route are reported as "Device unavailable".
 */
#include "posix/printer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "posix/descriptors.h"
#include "run/error_stop.h"

extern char** environ;

namespace qz {

namespace {

// The `lp` command, fed through a pipe; its failure means no printer.
class LpPrinterOutput final : public FdTextOutput {
 public:
  LpPrinterOutput(int fd, pid_t pid) : FdTextOutput(fd), pid_(pid) {}
  // For an output dropped without close(). The pipe is closed before the wait, since lp reads
  // until end of input and would otherwise never exit. The outcome is discarded, as a destructor
  // has no way to report it.
  ~LpPrinterOutput() override {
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
    } catch (const ErrorStop& stop) {
      throw ErrorStop(msg::kDeviceUnavailable, "lp: " + stop.reason());
    }
  }
  void writeLines(std::string_view text, std::span<const std::uint32_t> start) override {
    try {
      FdTextOutput::writeLines(text, start);
    } catch (const ErrorStop& stop) {
      throw ErrorStop(msg::kDeviceUnavailable, "lp: " + stop.reason());
    }
  }
  void close() override {
    try {
      FdTextOutput::close();
    } catch (const ErrorStop& stop) {
      // A failed write is often just the result of lp having ended, so how lp ended is the better
      // reason; the write's own error is used only when lp reports success.
      const std::string ended = reap();
      throw ErrorStop(msg::kDeviceUnavailable, ended.empty() ? "lp: " + stop.reason() : ended);
    }
    if (const std::string ended = reap(); !ended.empty()) {
      throw ErrorStop(msg::kDeviceUnavailable, ended);
    }
  }

 private:
  // How lp ended, when that was a failure; empty when it printed.
  std::string reap() {
    if (pid_ <= 0) return {};
    int status = 0;
    const pid_t pid = pid_;
    // Cleared before the wait, so that neither a second close() nor the destructor waits for a
    // child already collected, whose number may by then belong to another process.
    pid_ = -1;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return "lp: " + systemReason(errno);
    }
    if (WIFEXITED(status)) {
      // Exit status 0 gives the empty string; status 1 gives "lp ended with status 1".
      if (WEXITSTATUS(status) == 0) return {};
      return "lp ended with status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) return "lp ended by signal " + std::to_string(WTERMSIG(status));
    return "lp did not end";
  }

  pid_t pid_;
};

std::unique_ptr<TextOutput> openLp() {
  int fds[2];
  // Close-on-exec keeps the write end out of lp, which would otherwise hold its own input open and
  // never see its end. The dup2 copy on standard input does not inherit the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    throw ErrorStop(msg::kDeviceUnavailable, "lp could not be started: " + systemReason(errno));
  }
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
  // posix_spawnp returns the error number itself, so the reason comes from rc and not from errno.
  if (rc != 0) {
    ::close(fds[1]);
    throw ErrorStop(msg::kDeviceUnavailable, "lp could not be started: " + systemReason(rc));
  }
  return std::make_unique<LpPrinterOutput>(fds[1], pid);
}

}  // namespace

// The mode 0600 applies only when the file is created; an existing file keeps its permissions.
std::unique_ptr<TextOutput> openPrinter(const std::optional<std::string>& printerFile) {
  if (!printerFile) return openLp();
  int fd = -1;
  try {
    // Printed key files are for the owner's eyes only.
    fd = openOrFail(*printerFile, O_WRONLY | O_CREAT | O_APPEND, 0600, Access::Writing);
  } catch (const ErrorStop& stop) {
    throw ErrorStop(msg::kDeviceUnavailable, "the printer file " + *printerFile + ": " + stop.reason());
  }
  return std::make_unique<FdTextOutput>(fd);
}

}  // namespace qz
