// A screen that cannot be written: standard output a full device, a pipe
// whose reader has gone (as in `| head -c1`), a file that reaches its size
// limit. The run stops with the condition's message on standard error and
// status 1, and nothing is claimed as saved: a key file or log shown on the
// screen is written out before its confirmation.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <stdexcept>

#include "faults/replies.h"

extern char** environ;

namespace qz::faults {
namespace {

enum class Screen { FullDevice, ClosedPipe, FileAtItsLimit };

// Where the screen fails. A ClosedPipe's reader goes once it has read the
// first byte (`| head -c1`), or with a text the screen up to that text and
// `offset` bytes more. The size limit of a FileAtItsLimit screen falls
// `offset` bytes from the first (or, with `last`, the last) place where the
// complete run's screen shows `text`.
struct Cut {
  std::string text;
  long offset = 0;
  bool last = false;
};

struct ScreenCase {
  std::string name;
  std::string program;
  std::vector<std::string> replies;
  Screen screen;
  std::string message;
  std::optional<Cut> cut = std::nullopt;
  std::map<std::string, std::string> environment = {};
  std::set<std::string> unwritten = {};  // files the run names but never gets to
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

struct Ended {
  int status = -1;
  std::string errors;  // standard error
};

// Runs the program with the replies as its keyboard, standard output on
// `screen` and standard error kept apart; meanwhile() runs in the test once
// the program has started.
Ended runOn(const Folder& folder, const ScreenCase& c, int screen, std::optional<rlim_t> limit,
            const std::function<void()>& meanwhile = {}) {
  ::signal(SIGPIPE, SIG_IGN);  // a program that stopped early leaves replies unread
  std::string typed;
  for (const auto& line : c.replies) typed += line + "\n";
  int in[2], err[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const std::string path = std::string(QZ_SUITE_DIR) + "/" + c.program;
  std::vector<std::string> env = testing::mergedEnvironment(c.environment);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = c.program;
  char* argv[] = {arg0.data(), nullptr};

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (::dup2(in[0], STDIN_FILENO) < 0 || ::dup2(screen, STDOUT_FILENO) < 0 ||
        ::dup2(err[1], STDERR_FILENO) < 0 || ::chdir(folder.path().c_str()) != 0) {
      ::_exit(126);
    }
    for (const int signo : {SIGPIPE, SIGXFSZ}) ::signal(signo, SIG_DFL);
    if (limit) {
      const rlimit l{*limit, *limit};
      if (::setrlimit(RLIMIT_FSIZE, &l) != 0) ::_exit(126);
    }
    ::execve(path.c_str(), argv, envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(err[1]);
  // Far less than a pipe holds: written ahead, then the end of input.
  [[maybe_unused]] const ssize_t n = ::write(in[1], typed.data(), typed.size());
  ::close(in[1]);
  if (meanwhile) meanwhile();
  Ended ended;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : killedBy(WTERMSIG(status));
  char buf[4096];
  for (ssize_t got; (got = ::read(err[0], buf, sizeof buf)) > 0;) ended.errors.append(buf, static_cast<std::size_t>(got));
  ::close(err[0]);
  return ended;
}

// Lines of printable text, far more than a pipe holds.
std::string longText() {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " of a long plain text to show\r\n";
  return text;
}

void prepare(const Folder& folder) {
  folder.write("plain.txt", "Dear diary,\r\n\r\ntoday I enciphered a file.\r\n");
  folder.write("long.txt", longText());
  folder.write("plain.bin", std::string(1500, '\x07'));
}

std::vector<std::string> coloured(std::vector<std::string> replies) {
  replies.at(1) = "y";  // the colour question of both programs
  return replies;
}

const std::map<std::string, std::string> kThreads = {{"QZSUITE_THREADS", "4"}};

std::vector<ScreenCase> screenCases() {
  const std::vector<std::string> toScreen = {"CON:", "long.txt", "e", "y", "keys.txt", "", "n"};
  return {
      {"LauncherOnAFullDevice", "OBRANDO", {"9"}, Screen::FullDevice, "Disk full"},
      {"Kveltar2OnAFullDevice", "KVELTAR2", textSave("keys.txt"), Screen::FullDevice, "Disk full",
       std::nullopt, {}, {"keys.txt", "out.txt"}},
      // The enciphered lines go to the screen from the writing thread.
      {"Kveltar2IntoAPipeClosedAfterOneByte", "KVELTAR2", textStart() + toScreen,
       Screen::ClosedPipe, "Device I/O error", std::nullopt, kThreads, {"keys.txt"}},
      {"Kveltar2TextShownIntoAPipeClosedMidway", "KVELTAR2", textStart() + toScreen,
       Screen::ClosedPipe, "Device I/O error", Cut{"R U N N I N G", 20000}, kThreads, {"keys.txt"}},
      {"Kveltar2TextShownOnAFullFile", "KVELTAR2", coloured(textStart()) + toScreen,
       Screen::FileAtItsLimit, "Disk full", Cut{"R U N N I N G", 20000}, kThreads, {"keys.txt"}},
      {"Kveltar2TextShownOneThread", "KVELTAR2", textStart() + toScreen, Screen::FileAtItsLimit,
       "Disk full", Cut{"R U N N I N G", 20000}, {{"QZSUITE_THREADS", "1"}}, {"keys.txt"}},
      {"Kveltar2KeyFileShownOnAFullFile", "KVELTAR2", coloured(textSave("CON:")),
       Screen::FileAtItsLimit, "Disk full", Cut{"*** Saved ", -40, true}},
      {"Kveltar2LogShownOnAFullFile", "KVELTAR2", coloured(textLog("CON:")), Screen::FileAtItsLimit,
       "Disk full", Cut{" *** Saved Stat Log file to ", -40, true}},
      {"Kveltar1KeyFileShownOnAFullFile", "KVELTAR1", binarySave("CON:"), Screen::FileAtItsLimit,
       "Disk full", Cut{"*** Saved ", -40, true}},
      {"Kveltar1LogShownOnAFullFile", "KVELTAR1", binaryLog("CON:"), Screen::FileAtItsLimit,
       "Disk full", Cut{"*** Saved ", -40, true}},
  };
}

class ScreenFault : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenFault, StopsWithTheMessageOnStandardError) {
  const ScreenCase& c = GetParam();
  Folder folder;
  prepare(folder);
  TempDir harness;  // the screens as files, away from the run's folder
  Ended ended;
  std::string shown;  // what reached the screen
  std::string complete;  // the screen of the same run where nothing fails
  switch (c.screen) {
    case Screen::FullDevice: {
      const std::string device = fullDevice(folder);
      const int fd = ::open((device.starts_with("/") ? fs::path(device) : folder / device).c_str(),
                            O_WRONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ended = runOn(folder, c, fd, std::nullopt);
      ::close(fd);
      break;
    }
    case Screen::ClosedPipe: {
      int screen[2];
      ASSERT_EQ(::pipe2(screen, O_CLOEXEC), 0);
      ended = runOn(folder, c, screen[1], std::nullopt, [&] {
        ::close(screen[1]);
        const auto enough = [&] {
          if (!c.cut) return !shown.empty();
          const auto at = shown.find(c.cut->text);
          return at != std::string::npos && shown.size() >= at + static_cast<std::size_t>(c.cut->offset);
        };
        char byte = 0;
        while (!enough() && ::read(screen[0], &byte, 1) == 1) shown += byte;
        ::close(screen[0]);
      });
      break;
    }
    case Screen::FileAtItsLimit: {
      ASSERT_TRUE(c.cut);
      {
        Folder again;
        prepare(again);
        const int fd = ::open((harness / "complete").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const Ended whole = runOn(again, c, fd, std::nullopt);
        ::close(fd);
        ASSERT_EQ(whole.status, 0) << whole.errors;
      }
      complete = readFile(harness / "complete");
      const auto at = c.cut->last ? complete.rfind(c.cut->text) : complete.find(c.cut->text);
      ASSERT_NE(at, std::string::npos) << tail(complete);
      const auto limit = static_cast<std::size_t>(static_cast<long>(at) + c.cut->offset);
      ASSERT_LT(limit, complete.size());
      const int fd = ::open((harness / "screen").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0);
      ended = runOn(folder, c, fd, limit);
      ::close(fd);
      shown = readFile(harness / "screen");
      // The screen as far as the limit let it go, and nothing after the cut:
      // no half sequence, no message, no claim.
      EXPECT_TRUE(sameBytes(shown, complete.substr(0, limit)));
      break;
    }
  }
  EXPECT_EQ(ended.status, 1) << ended.errors;
  EXPECT_EQ(ended.errors, c.message + "\n");
  EXPECT_EQ(shown.find("Saved"), std::string::npos) << tail(shown);
  for (const auto& name : c.unwritten) EXPECT_FALSE(folder.has(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenFault, ::testing::ValuesIn(screenCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qz::faults
