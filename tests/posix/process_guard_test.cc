// The start-up guard of every program, in a child process of its own: core
// dumps off, closed standard descriptors opened on /dev/null, SIGXFSZ
// ignored, the ending signals caught.

#include "posix/process_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "posix/signals.h"
#include "support/signal_table.h"

namespace qz {
namespace {

// Runs check in a child after the guard; the child's report is a text,
// collected through a pipe above the standard descriptors.
std::string inGuardedChild(const std::function<void()>& before,
                           const std::function<std::string()>& check) {
  int report[2];
  if (::pipe(report) != 0) return "no pipe";
  // Well above 0..2, so that closing those does not touch the report.
  const int out = ::fcntl(report[1], F_DUPFD_CLOEXEC, 10);
  ::close(report[1]);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    before();
    guardProcess();
    const std::string text = check();
    [[maybe_unused]] const ssize_t n = ::write(out, text.data(), text.size());
    ::_exit(0);
  }
  ::close(out);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return text;
}

TEST(ProcessGuard, TurnsCoreDumpsOff) {
  const std::string report = inGuardedChild(
      [] {
        // As a shell with "ulimit -c unlimited" leaves it.
        rlimit raised{};
        ::getrlimit(RLIMIT_CORE, &raised);
        raised.rlim_cur = raised.rlim_max;
        ::setrlimit(RLIMIT_CORE, &raised);
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
      },
      [] {
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        return "dumpable " + std::to_string(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0)) + ", core " +
               std::to_string(core.rlim_cur) + " " + std::to_string(core.rlim_max);
      });
  EXPECT_EQ(report, "dumpable 0, core 0 0");
}

std::string disposition(int signo) {
  struct sigaction now {};
  ::sigaction(signo, nullptr, &now);
  if (now.sa_handler == SIG_IGN) return "ignored";
  if (now.sa_handler == SIG_DFL) return "default";
  return "caught";
}

// Every signal that would end the program is caught, the file size signal
// is ignored.
TEST(ProcessGuard, IgnoresTheFileSizeSignalAndCatchesTheEndingOnes) {
  const std::vector<int> caught = [] {
    std::vector<int> all = testing::endingSignalTable();
    for (const int signo : testing::faultSignalTable()) all.push_back(signo);
    return all;
  }();
  const std::string report = inGuardedChild(
      [&] {
        for (const int signo : caught) ::signal(signo, SIG_DFL);
        ::signal(SIGXFSZ, SIG_DFL);
      },
      [&] {
        std::string text = "SIGXFSZ " + disposition(SIGXFSZ);
        for (const int signo : caught) {
          if (disposition(signo) != "caught") text += ", " + testing::signalName(signo) + " " + disposition(signo);
        }
        return text;
      });
  EXPECT_EQ(report, "SIGXFSZ ignored");
}

// Started by nohup, say: the hang-up was meant not to end the program; nor
// were the others ignored when it started.
TEST(ProcessGuard, KeepsAnInheritedIgnoreAsItIs) {
  const std::vector<int> ignored = {SIGHUP, SIGUSR1, SIGALRM, SIGRTMIN, SIGSEGV};
  const std::string report = inGuardedChild(
      [&] {
        for (const int signo : testing::endingSignalTable()) ::signal(signo, SIG_DFL);
        for (const int signo : ignored) ::signal(signo, SIG_IGN);
      },
      [&] {
        std::string text;
        for (const int signo : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGRTMIN, SIGSEGV})
          text += disposition(signo) + " ";
        return text;
      });
  EXPECT_EQ(report, "caught caught caught ignored ignored caught ignored ignored ignored ");
}

// How a standard descriptor is open: "closed", "null r", "null w", or
// "other" for what it was before the guard.
std::string descriptorState(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "closed";
  const bool null = S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
  if (!null) return "other";
  const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
  return mode == O_RDONLY ? "null r" : mode == O_WRONLY ? "null w" : "null rw";
}

struct ClosedSet {
  std::vector<int> closed;
  std::string expected;  // states of 0, 1, 2 and where the next open lands
};

void PrintTo(const ClosedSet& c, std::ostream* os) {
  for (const int fd : c.closed) *os << fd << " ";
}

class ProcessGuardDescriptors : public ::testing::TestWithParam<ClosedSet> {};

// The descriptors left open are kept as they are (here: a pipe); the closed
// ones read the end of input or swallow what is written; a file opened next
// never gets 0, 1 or 2.
TEST_P(ProcessGuardDescriptors, OpensClosedOnesOnTheNullDevice) {
  const ClosedSet& c = GetParam();
  const std::string report = inGuardedChild(
      [&c] {
        int p[2];
        if (::pipe(p) != 0) ::_exit(1);
        for (const int fd : {0, 1, 2}) ::dup2(fd == 0 ? p[0] : p[1], fd);
        ::close(p[0]);
        ::close(p[1]);
        for (const int fd : c.closed) ::close(fd);
      },
      [] {
        std::string text;
        for (const int fd : {0, 1, 2}) text += descriptorState(fd) + ", ";
        const int next = ::open("/dev/null", O_RDONLY);
        return text + (next > 2 ? "next above 2" : "next " + std::to_string(next));
      });
  EXPECT_EQ(report, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, ProcessGuardDescriptors,
    ::testing::Values(ClosedSet{{}, "other, other, other, next above 2"},
                      ClosedSet{{0}, "null r, other, other, next above 2"},
                      ClosedSet{{1}, "other, null w, other, next above 2"},
                      ClosedSet{{2}, "other, other, null w, next above 2"},
                      ClosedSet{{0, 2}, "null r, other, null w, next above 2"},
                      ClosedSet{{1, 2}, "other, null w, null w, next above 2"},
                      ClosedSet{{0, 1, 2}, "null r, null w, null w, next above 2"}),
    [](const auto& info) {
      std::string name = "Closed";
      for (const int fd : info.param.closed) name += std::to_string(fd);
      return info.param.closed.empty() ? std::string("NoneClosed") : name;
    });

}  // namespace
}  // namespace qz
