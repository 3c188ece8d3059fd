/*
 * Runs another program as a child process and measures it, either by time or by the number of
 * threads it starts. Both ways prepare the argument array before the fork, then let the child
 * redirect its streams, change folder, set its two environment variables and exec. The timed way
 * reads the child's usage as it reaps it; the counting way keeps the child under ptrace and
 * resumes it after each stop until no traced task is left.
 */
#include "child_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace qz::bench {
namespace {

// An empty value counts as none, and the variable is then removed, so the child cannot inherit
// this process's own setting.
void setOrUnset(const char* name, const std::optional<std::string>& value) {
  if (value && !value->empty()) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

// In the child after fork. The benchmarks that fork have one thread, so the
// child may still set its environment before the exec.
[[noreturn]] void becomeChild(const ChildRun& run, std::vector<char*>& argv) {
  // Opened before the chdir below, so a relative keyboard path is resolved in the caller's folder.
  const int in = ::open(run.keyboard.empty() ? "/dev/null" : run.keyboard.c_str(), O_RDONLY);
  const int out = ::open("/dev/null", O_WRONLY);
  if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
      ::dup2(out, STDERR_FILENO) < 0 || ::chdir(run.directory.c_str()) != 0) {
    ::_exit(126);
  }
  ::close(in);
  ::close(out);
  setOrUnset("QZSUITE_THREADS", run.threads);
  setOrUnset("QZSUITE_CLOCK", run.clock);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

// The pointers lead into the strings of args, which must stay alive and unchanged until the exec;
// execvp needs the null at the end.
std::vector<char*> argvOf(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

double millis(const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; }

}  // namespace

RunTimes timedRun(const ChildRun& run) {
  std::vector<std::string> args = run.argv;
  std::vector<char*> argv = argvOf(args);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) becomeChild(run, argv);
  int status = 0;
  struct rusage usage {};
  // A signal may interrupt the wait, which is then repeated; any other error returns the default,
  // not ok.
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return {};
  }
  const auto end = std::chrono::steady_clock::now();
  RunTimes times;
  times.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  times.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
  times.processorMs = millis(usage.ru_utime) + millis(usage.ru_stime);
  return times;
}

int threadsStarted(const ChildRun& run) {
  std::vector<std::string> args = run.argv;
  std::vector<char*> argv = argvOf(args);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
    becomeChild(run, argv);  // stops at the exec with SIGTRAP
  }
  int status = 0;
  // The options must be set at this first stop, before the program's own code runs, or early
  // clones would be missed. A child that exited during set-up is not stopped and ends here too.
  if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) ||
      ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL) != 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  int clones = 0;
  int leaderStatus = -1;
  for (;;) {
    // Waits for any child, because new threads are traced as tasks of their own; the caller should
    // have no other child running, as this would reap it.
    const pid_t task = ::waitpid(-1, &status, __WALL);
    if (task < 0) {
      if (errno == EINTR) continue;
      break;  // ECHILD: every traced task has ended
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      if (task == pid) leaderStatus = status;
      continue;
    }
    if (!WIFSTOPPED(status)) continue;
    long deliver = 0;
    // A ptrace event number sits above the low 16 bits of the status; 0 there means an ordinary
    // signal stop.
    if (status >> 16 == PTRACE_EVENT_CLONE) {
      ++clones;
    } else if (status >> 16 == 0 && WSTOPSIG(status) != SIGSTOP && WSTOPSIG(status) != SIGTRAP) {
      deliver = WSTOPSIG(status);  // the program's own signal; a new thread's SIGSTOP is the tracer's
    }
    ::ptrace(PTRACE_CONT, task, nullptr, reinterpret_cast<void*>(deliver));
  }
  if (leaderStatus < 0 || !WIFEXITED(leaderStatus) || WEXITSTATUS(leaderStatus) != 0) return -1;
  return clones;
}

}  // namespace qz::bench
