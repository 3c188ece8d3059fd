// KVELTAR2 at a terminal of the test's own (a pseudo-terminal), with the
// console text typed: Ctrl-D after a partial line hands that line over, and
// Ctrl-D again ends the text, so that the replies typed next answer the
// questions after it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "faults/replies.h"

namespace qz::faults {
namespace {

struct TypedRun {
  int status = kHung;
  std::string screen;
};

// Starts the program with the terminal as its standard input, output and
// error, types the keys at once (the terminal keeps them until they are
// read) and waits for its end.
TypedRun typeAt(const Folder& folder, const std::string& program, const std::string& keys) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("pty");
  const std::string slave = ::ptsname(master);
  const std::string path = std::string(QZ_SUITE_DIR) + "/" + program;
  std::vector<std::string> env = testing::mergedEnvironment({});
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = program;
  char* argv[] = {arg0.data(), nullptr};

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::setsid();
    const int fd = ::open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
    if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0 || ::dup2(fd, STDOUT_FILENO) < 0 ||
        ::dup2(fd, STDERR_FILENO) < 0 || ::chdir(folder.path().c_str()) != 0) {
      ::_exit(126);
    }
    ::execve(path.c_str(), argv, envp.data());
    ::_exit(127);
  }
  [[maybe_unused]] const ssize_t typed = ::write(master, keys.data(), keys.size());
  TypedRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  int status = 0;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    while (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN) != 0) {
      char buf[4096];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      run.screen.append(buf, static_cast<std::size_t>(n));
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : killedBy(WTERMSIG(status));
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
  }
  ::close(master);
  return run;
}

std::string typedLines(const std::vector<std::string>& lines) {
  std::string keys;
  for (const auto& line : lines) keys += line + "\r";
  return keys;
}

struct TextCase {
  std::string name;
  std::string typed;  // the console text's keys
  std::string plain;  // the text it gives
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TypedConsoleText : public ::testing::TestWithParam<TextCase> {};

TEST_P(TypedConsoleText, EndsAtTheEndKeyAfterAPartialLine) {
  const TextCase& c = GetParam();
  Folder folder;
  const std::string keys = typedLines(textStart() + std::vector<std::string>{"out.txt", "CON:", "e"}) +
                           c.typed + typedLines({"n", "n"});
  const TypedRun typed = typeAt(folder, "KVELTAR2", keys);
  ASSERT_EQ(typed.status, 0) << tail(typed.screen);
  EXPECT_NE(typed.screen.find("Wish to Save Log Statistics"), std::string::npos) << tail(typed.screen);

  const Outcome back =
      folder.run("KVELTAR2", textStart() + std::vector<std::string>{"dec.txt", "out.txt", "d", "n", "n"});
  ASSERT_EQ(back.status, 0) << tail(back.screen);
  EXPECT_EQ(folder.read("dec.txt"), c.plain);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TypedConsoleText,
    ::testing::Values(TextCase{"AfterWholeLines", "first line\r\rabc\x04\x04", "first line\r\n\r\nabc\r\n"},
                      TextCase{"OnlyAPartialLine", "abc\x04\x04", "abc\r\n"},
                      TextCase{"AtAnEmptyLine", "first line\r\x04", "first line\r\n"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qz::faults
