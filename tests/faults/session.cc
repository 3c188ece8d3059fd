/*
 * Starts a program with pipes on its three standard descriptors and gathers what it writes until
 * it ends or goes silent. Each wait on the output loops over readSome(), which polls both output
 * pipes and appends to screen_ and errors_, so nothing is read between calls. A descriptor of -1
 * is closed, and a pid_ of -1 leaves no child to signal. finish() comes last: it ends the input,
 * drains the output and collects the status, while the destructor kills a program that was not
 * finished.
 */
#include "faults/session.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "support/run_program.h"

extern char** environ;

namespace qz::faults {

namespace {

// Far beyond any dialogue of the suite: only a looping program reaches it.
constexpr std::size_t kLargestScreen = 8u << 20;

// Root keeps its override of file modes across exec unless it leaves the
// bounding set.
bool dropPermissionOverride() {
  // Other users have no override to give up. The drop cannot be undone, so both callers make it in
  // a forked child.
  if (::geteuid() != 0) return true;
  for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
  }
  return true;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeProgram(const Start& start, const char* path, char* const* argv,
                                char* const* envp, int in, int out, int err) {
  // dup2() leaves the copies without the close-on-exec flag, so they outlive the exec while the
  // pipe ends themselves close.
  if (::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
      ::dup2(err, STDERR_FILENO) < 0) {
    ::_exit(126);
  }
  if (!start.directory.empty() && ::chdir(start.directory.c_str()) != 0) ::_exit(126);
  // Only after the dup2() calls, which would open these numbers again.
  for (const int fd : start.closedDescriptors) ::close(fd);
  // Ignored signals stay ignored across exec, and the constructor has set SIGPIPE to be ignored in
  // the test process.
  for (const int signo : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) ::signal(signo, SIG_DFL);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // As a shell's ulimit sets it: SIGXFSZ keeps its default action, so a
  // program that does not ignore it is killed by the first write too long.
  if (start.fileSizeLimit) {
    const rlimit limit{*start.fileSizeLimit, *start.fileSizeLimit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
  }
  if (start.permissionsApply && !dropPermissionOverride()) ::_exit(125);
  ::execve(path, argv, envp);
  ::_exit(127);
}

}  // namespace

Session::Session(const Start& start) : silenceSeconds_(start.silenceSeconds) {
  ::signal(SIGPIPE, SIG_IGN);  // a program that ended early leaves replies unread
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }

  const std::string path = (start.suiteDirectory / start.program).string();
  program_ = fs::canonical(path);
  std::vector<std::string> env = testing::mergedEnvironment(start.environment);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = start.program;
  char* argv[] = {arg0.data(), nullptr};

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  // Does not return in the child. The parent must then close the child's ends: with its own copy
  // of out[1] open, it would never read an end of file.
  if (pid_ == 0) becomeProgram(start, path.c_str(), argv, envp.data(), in[0], out[1], err[1]);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
}

Session::~Session() {
  if (in_ >= 0) ::close(in_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
}

void Session::reply(std::string_view line) {
  std::string text(line);
  text += '\n';
  send(text);
}

void Session::send(std::string_view text) {
  std::size_t done = 0;
  // A pipe may take only part of the text, so the rest is offered again. After endInput() nothing
  // is sent.
  while (in_ >= 0 && done < text.size()) {
    const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the program has ended
    done += static_cast<std::size_t>(n);
  }
}

void Session::endInput() {
  if (in_ >= 0) ::close(in_);
  in_ = -1;
}

bool Session::readSome() {
  if (out_ < 0 || hung_) return false;
  pollfd p[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  // Output on either pipe ends the wait, so the silence is counted afresh at each call. Once
  // standard error is closed, the count of 1 leaves it out.
  const int ready = ::poll(p, err_ >= 0 ? 2 : 1, silenceSeconds_ * 1000);
  if (ready < 0 && errno == EINTR) return true;
  if (ready <= 0) {
    stop();
    return false;
  }
  // Any event counts, not just data: a hang-up has to reach read(), whose 0 closes the descriptor.
  if (err_ >= 0 && p[1].revents != 0) readErrors();
  if (p[0].revents == 0) return true;
  char buf[65536];
  const ssize_t n = ::read(out_, buf, sizeof buf);
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) {
    ::close(out_);
    out_ = -1;
    return false;
  }
  screen_.append(buf, static_cast<std::size_t>(n));
  if (screen_.size() > kLargestScreen) {
    stop();
    return false;
  }
  return true;
}

void Session::readErrors() {
  char buf[4096];
  const ssize_t n = ::read(err_, buf, sizeof buf);
  if (n < 0 && errno == EINTR) return;
  if (n <= 0) {
    ::close(err_);
    err_ = -1;
    return;
  }
  errors_.append(buf, static_cast<std::size_t>(n));
}

void Session::stop() {
  hung_ = true;
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

// Looks only at the end of the screen as read so far, so a prompt already there returns true at
// once, even if a reply has just been sent.
bool Session::waitFor(std::string_view text) {
  while (!screen_.ends_with(text)) {
    if (!readSome()) return false;
  }
  return true;
}

bool Session::waitUntilOpen(const fs::path& file) {
  struct stat wanted {};
  if (::stat(file.c_str(), &wanted) != 0) return false;
  const fs::path proc = fs::path("/proc") / std::to_string(pid_);
  // Rounds of 10 ms, 100 to the second: 60 seconds give 6000. The screen is not read meanwhile.
  for (int waited = 0; waited < silenceSeconds_ * 100; ++waited) {
    std::error_code ec;
    // Until exec, the child holds the test's own descriptors.
    if (fs::read_symlink(proc / "exe", ec) != program_) {
      if (ec) return false;
      ::usleep(10000);
      continue;
    }
    for (const auto& entry : fs::directory_iterator(proc / "fd", ec)) {
      struct stat st {};
      if (::stat(entry.path().c_str(), &st) == 0 && st.st_dev == wanted.st_dev &&
          st.st_ino == wanted.st_ino) {
        return true;
      }
    }
    if (ec) return false;  // the program has ended
    ::usleep(10000);
  }
  stop();
  return false;
}

bool Session::waitUntilShown(std::string_view text) {
  while (screen_.find(text) == std::string::npos) {
    if (!readSome()) return false;
  }
  return true;
}

void Session::signal(int signo) {
  if (pid_ > 0) ::kill(pid_, signo);
}

int Session::finish() {
  endInput();
  // Drained before waitpid(), since a program blocked on a full pipe would never end.
  while (readSome()) {
  }
  // The rest of standard error: it ends with the program.
  while (err_ >= 0) readErrors();
  if (pid_ <= 0) return kHung;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Keeps the destructor and signal() from reaching a process that may have taken over the number.
  pid_ = -1;
  coreDumped_ = WIFSIGNALED(status) && WCOREDUMP(status);
  // A program killed by stop() would otherwise show as 128 + 9 = 137.
  if (hung_) return kHung;
  return WIFEXITED(status) ? WEXITSTATUS(status) : killedBy(WTERMSIG(status));
}

Outcome run(const Start& start, const std::vector<std::string>& replies) {
  Session session(start);
  std::string all;
  for (const auto& line : replies) all += line + "\n";
  // Scripts are far smaller than a pipe holds, so writing ahead never blocks.
  session.send(all);
  Outcome result;
  result.status = session.finish();
  result.screen = session.screen();
  result.errors = session.errors();
  return result;
}

bool canApplyPermissions() {
  if (::geteuid() != 0) return true;
  // Tried once per process, with a real file: a shell without the override must fail to open a
  // read-only file for writing. Statuses 125 and 127 mean the trial itself did not run, so they do
  // not count as a refusal.
  static const bool works = [] {
    char dir[] = "/tmp/qzfaults-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return false;
    const std::string locked = std::string(dir) + "/locked";
    const int fd = ::open(locked.c_str(), O_WRONLY | O_CREAT, 0444);
    if (fd < 0) return false;
    ::close(fd);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (!dropPermissionOverride()) ::_exit(125);
      ::execl("/bin/sh", "sh", "-c", "exec 3>\"$0\"", locked.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::unlink(locked.c_str());
    ::rmdir(dir);
    // The shell could not open the file for writing: modes bind.
    return WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 125 &&
           WEXITSTATUS(status) != 127;
  }();
  return works;
}

}  // namespace qz::faults
