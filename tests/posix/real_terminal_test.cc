#include "posix/real_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/colours.h"
#include "posix/process_guard.h"
#include "run/error_stop.h"

namespace qz {
namespace {

// IBM text-mode colours: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta,
// 6 brown, 7 grey, 8-15 bright, +16 blinking; backgrounds modulo 8.
TEST(AnsiColours, IbmNumbersToSgr) {
  struct Case {
    int foreground, background;
    const char* sgr;
  };
  for (const Case& c : {Case{7, 0, "\x1b[0m"}, Case{23, 0, "\x1b[0;5m"},
                        Case{15, 9, "\x1b[0;97;44m"}, Case{15, 1, "\x1b[0;97;44m"},
                        Case{20, 0, "\x1b[0;5;31;40m"}, Case{13, 0, "\x1b[0;95;40m"},
                        Case{10, 9, "\x1b[0;92;44m"}, Case{11, 9, "\x1b[0;96;44m"},
                        Case{12, 9, "\x1b[0;91;44m"}, Case{14, 9, "\x1b[0;93;44m"},
                        Case{1, 7, "\x1b[0;34;47m"}, Case{6, 2, "\x1b[0;33;42m"},
                        Case{3, 5, "\x1b[0;36;45m"}, Case{0, 15, "\x1b[0;30;47m"},
                        Case{7, 4, "\x1b[0;37;41m"}}) {
    EXPECT_EQ(ansiColours(c.foreground, c.background), c.sgr) << c.foreground << "," << c.background;
  }
}

// A child process started as a program is, whose standard input and output
// are a terminal of its own (a pseudo-terminal) that the test types into and
// reads, as a person at the keyboard would.
class TerminalChild {
 public:
  // body runs in the child after the start-up guard; what it writes to its
  // descriptor comes back as report().
  explicit TerminalChild(const std::function<void(int)>& body) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const std::string slave = ::ptsname(master_);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setsid();
      const int fd = ::open(slave.c_str(), O_RDWR);  // becomes the controlling terminal
      if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(126);
      guardProcess();
      body(report[1]);
      ::_exit(0);
    }
    ::close(report[1]);
    report_ = report[0];
  }
  ~TerminalChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (report_ >= 0) ::close(report_);
  }
  TerminalChild(const TerminalChild&) = delete;
  TerminalChild& operator=(const TerminalChild&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The terminal's modes as the child has set them.
  termios modes() const {
    termios t{};
    ::tcgetattr(master_, &t);
    return t;
  }
  // Waits until the child reads the keyboard a character at a time.
  bool waitForCharacterInput() {
    for (int i = 0; i < 5000; ++i) {
      if ((modes().c_lflag & ICANON) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void type(std::string_view keys) {
    [[maybe_unused]] const ssize_t n = ::write(master_, keys.data(), keys.size());
  }

  // Waits for the child's end, keeping what it showed; the wait status, or
  // nullopt when it did not end in time (it is then killed).
  std::optional<int> finish() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    for (;;) {
      drain(50);
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    }
    pid_ = -1;
    drain(0);
    char buf[4096];
    for (ssize_t n; (n = ::read(report_, buf, sizeof buf)) > 0;) report_text_.append(buf, static_cast<std::size_t>(n));
    return status;
  }

  const std::string& screen() const { return screen_; }
  const std::string& report() const { return report_text_; }

 private:
  void drain(int waitMs) {
    pollfd p{master_, POLLIN, 0};
    while (::poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN) != 0) {
      char buf[4096];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return;
      screen_.append(buf, static_cast<std::size_t>(n));
      waitMs = 0;
    }
  }

  int master_ = -1;
  int report_ = -1;
  pid_t pid_ = -1;
  std::string screen_;
  std::string report_text_;
};

// Reads one password and reports it, or "<end>" at the end of input.
void readOnePassword(int report) {
  RealTerminal terminal;
  const auto line = terminal.readSecretLine();
  const std::string text = line ? "[" + *line + "]" : "<end>";
  [[maybe_unused]] const ssize_t n = ::write(report, text.data(), text.size());
}

bool modesRestored(const termios& t) {
  return (t.c_lflag & ECHO) != 0 && (t.c_lflag & ICANON) != 0;
}

struct SecretCase {
  std::string name;
  std::string keys;
  std::string taken;  // as reported: "[line]" or "<end>"
  std::string shown;  // what the terminal shows (its line end is CR LF)
};

void PrintTo(const SecretCase& c, std::ostream* os) { *os << c.name; }

const std::string kBack = "\b \b";

std::vector<SecretCase> secretCases() {
  const std::string longest(255, 'x');
  const std::string stars(255, '*');
  return {
      {"Enter", "secret\r", "[secret]", "******\r\n"},
      {"LineFeed", "secret\n", "[secret]", "******\r\n"},
      {"Delete", "secrex\x7ft\r", "[secret]", "******" + kBack + "*\r\n"},
      {"CtrlH", "ab\bc\r", "[ac]", "**" + kBack + "*\r\n"},
      {"BackspaceAtTheStart", "\x7f\x7fx\r", "[x]", "*\r\n"},
      {"BackspaceToEmpty", "ab\x7f\x7f\x7f\r", "[]", "**" + kBack + kBack + "\r\n"},
      {"KillLine", "abc\x15xy\r", "[xy]", "***" + kBack + kBack + kBack + "**\r\n"},
      {"EmptyLine", "\r", "[]", "\r\n"},
      {"BlanksAndTabKept", " a\tb \r", "[ a\tb ]", "*****\r\n"},
      {"EndOfInputOnAnEmptyLine", "\x04", "<end>", ""},
      {"EndOfInputKeyAfterTextIgnored", "ab\x04" "c\r", "[abc]", "***\r\n"},
      {"LongerThanALine", std::string(300, 'x') + "\r", "[" + longest + "]", stars + "\r\n"},
  };
}

class SecretLineOnATerminal : public ::testing::TestWithParam<SecretCase> {};

// Typed characters show as stars, never as typed, and the terminal's own
// modes are back once the line is read.
TEST_P(SecretLineOnATerminal, ShowsStarsAndRestoresTheModes) {
  const SecretCase& c = GetParam();
  TerminalChild child(readOnePassword);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitForCharacterInput());
  const termios reading = child.modes();
  EXPECT_EQ(reading.c_lflag & ECHO, 0u);
  EXPECT_NE(reading.c_lflag & ISIG, 0u) << "Ctrl-C must still interrupt";
  child.type(c.keys);
  const auto status = child.finish();
  ASSERT_TRUE(status) << "no end; shown: " << child.screen();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(child.report(), c.taken);
  EXPECT_EQ(child.screen(), c.shown);
  EXPECT_TRUE(modesRestored(child.modes()));
}

INSTANTIATE_TEST_SUITE_P(Keys, SecretLineOnATerminal, ::testing::ValuesIn(secretCases()),
                         [](const auto& info) { return info.param.name; });

struct SignalCase {
  std::string name;
  int signo;
  std::string key;  // the key that sends it, or empty to send it from outside
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalDuringASecretLine : public ::testing::TestWithParam<SignalCase> {};

// A signal that ends the program in the middle of a password leaves the
// terminal echoing and editing lines again.
TEST_P(SignalDuringASecretLine, EndsByTheSignalWithTheModesRestored) {
  const SignalCase& c = GetParam();
  TerminalChild child(readOnePassword);
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.waitForCharacterInput());
  child.type("ab");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (c.key.empty()) {
    ::kill(child.pid(), c.signo);
  } else {
    child.type(c.key);
  }
  const auto status = child.finish();
  ASSERT_TRUE(status) << "no end; shown: " << child.screen();
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signo) << *status;
  EXPECT_FALSE(WCOREDUMP(*status));
  EXPECT_EQ(child.report(), "");
  EXPECT_EQ(child.screen(), "**");
  EXPECT_TRUE(modesRestored(child.modes()));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringASecretLine,
                         ::testing::Values(SignalCase{"CtrlC", SIGINT, "\x03"},
                                           SignalCase{"CtrlBackslash", SIGQUIT, "\x1c"},
                                           SignalCase{"Term", SIGTERM, ""},
                                           SignalCase{"HangUp", SIGHUP, ""}),
                         [](const auto& info) { return info.param.name; });

// An ordinary reply is still echoed by the terminal itself, as typed.
TEST(LineOnATerminal, KeepsTheTerminalsOwnEcho) {
  TerminalChild child([](int report) {
    RealTerminal terminal;
    const auto line = terminal.readLine();
    const std::string text = line ? "[" + *line + "]" : "<end>";
    [[maybe_unused]] const ssize_t n = ::write(report, text.data(), text.size());
  });
  ASSERT_TRUE(child.started());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  child.type("plain\r");
  const auto status = child.finish();
  ASSERT_TRUE(status);
  EXPECT_EQ(child.report(), "[plain]");
  EXPECT_EQ(child.screen(), "plain\r\n");
}

// Reads as the text of a console input does: lines until the end, then
// once more, as the questions after the text do. Each read is reported as
// "[line]" or "<end>"; `reads` names them in order, L a line, S a password.
std::function<void(int)> readInTurn(std::string reads) {
  return [reads](int report) {
    RealTerminal terminal;
    std::string text;
    for (const char kind : reads) {
      const auto line = kind == 'S' ? terminal.readSecretLine() : terminal.readLine();
      text += line ? "[" + *line + "]" : "<end>";
    }
    [[maybe_unused]] const ssize_t n = ::write(report, text.data(), text.size());
  };
}

struct EndCase {
  std::string name;
  std::string keys;
  std::string reads;
  std::string taken;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EndOfTypedInput : public ::testing::TestWithParam<EndCase> {};

// Ctrl-D after a partial line hands the line over; pressed again, on the
// empty line, it is the end of input, due at the next read and at that one
// only.
TEST_P(EndOfTypedInput, ComesOnceAtTheNextRead) {
  const EndCase& c = GetParam();
  TerminalChild child(readInTurn(c.reads));
  ASSERT_TRUE(child.started());
  child.type(c.keys);
  const auto status = child.finish();
  ASSERT_TRUE(status) << "no end; shown: " << child.screen();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(child.report(), c.taken);
  EXPECT_TRUE(modesRestored(child.modes()));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EndOfTypedInput,
    ::testing::Values(
        EndCase{"AfterAPartialLine", "first\rabc\x04\x04" "again\r\x04", "LLLL",
                "[first][abc]<end>[again]"},
        EndCase{"OnAnEmptyLine", "\x04" "again\r", "LL", "<end>[again]"},
        EndCase{"PartialLineThenTypingOn", "abc\x04" "def\r", "L", "[abcdef]"},
        EndCase{"AtThePasswordAfterAPartialLine", "abc\x04\x04x\r", "LS", "[abc]<end>"},
        EndCase{"PasswordAfterTheEnd", "abc\x04\x04x\r", "LSS", "[abc]<end>[x]"}),
    [](const auto& info) { return info.param.name; });

// Standard output on another descriptor while it lives; the test's own is
// back afterwards, so that nothing is checked before.
class StandardOutputOn {
 public:
  explicit StandardOutputOn(int fd) : saved_(::dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    ::dup2(fd, STDOUT_FILENO);
  }
  ~StandardOutputOn() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  StandardOutputOn(const StandardOutputOn&) = delete;
  StandardOutputOn& operator=(const StandardOutputOn&) = delete;

 private:
  int saved_;
};

// As the programs run: a closed pipe is a failed write, not a signal.
class PipeSignalIgnored {
 public:
  PipeSignalIgnored() : before_(std::signal(SIGPIPE, SIG_IGN)) {}
  ~PipeSignalIgnored() { std::signal(SIGPIPE, before_); }
  PipeSignalIgnored(const PipeSignalIgnored&) = delete;
  PipeSignalIgnored& operator=(const PipeSignalIgnored&) = delete;

 private:
  void (*before_)(int);
};

struct FailingScreen {
  std::string name;
  std::function<int()> open;  // the descriptor standard output goes to
  std::string message;
};

void PrintTo(const FailingScreen& c, std::ostream* os) { *os << c.name; }

class FailedScreenWrite : public ::testing::TestWithParam<FailingScreen> {};

// The write that fails stops the run with its condition, and so does every
// write after it; the restore and the end of the terminal never throw.
TEST_P(FailedScreenWrite, StopsWithTheConditionsMessage) {
  const FailingScreen& c = GetParam();
  const PipeSignalIgnored ignored;
  const int fd = c.open();
  ASSERT_GE(fd, 0);
  std::string first, again, failure;
  bool failedBefore = true, restored = true;
  {
    const StandardOutputOn screen(fd);
    RealTerminal terminal;
    terminal.setColours(colour::kBrightWhite, colour::kBlue, std::nullopt);
    terminal.write("a prompt, kept until its line ends ");
    failedBefore = terminal.failed();
    try {
      terminal.write("here\n");
    } catch (const ErrorStop& stop) {
      first = stop.what();
    }
    try {
      terminal.write("and more\n");
    } catch (const ErrorStop& stop) {
      again = stop.what();
    }
    failure = terminal.failure();
    restored = terminal.restoreDefaults();
  }
  ::close(fd);
  EXPECT_FALSE(failedBefore);
  EXPECT_EQ(first, c.message);
  EXPECT_EQ(again, c.message);
  EXPECT_EQ(failure, c.message);
  EXPECT_FALSE(restored);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FailedScreenWrite,
    ::testing::Values(FailingScreen{"FullDevice", [] { return ::open("/dev/full", O_WRONLY | O_CLOEXEC); },
                                    "Disk full"},
                      FailingScreen{"PipeWithoutReader",
                                    [] {
                                      int ends[2];
                                      if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
                                      ::close(ends[0]);
                                      return ends[1];
                                    },
                                    "Device I/O error"}),
    [](const auto& info) { return info.param.name; });

// A screen that another program sharing it made non-blocking takes the
// whole text once its reader catches up: nothing is dropped, and nothing
// fails.
TEST(ScreenWrite, WaitsForANonBlockingScreen) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
  std::string queued;
  for (const std::string block(4096, 'q'); ::write(ends[1], block.data(), block.size()) > 0;) queued += block;
  ASSERT_EQ(errno, EAGAIN);
  int flags = ::fcntl(ends[0], F_GETFL);
  ::fcntl(ends[0], F_SETFL, flags & ~O_NONBLOCK);
  std::string received;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    char buf[65536];
    for (ssize_t n; (n = ::read(ends[0], buf, sizeof buf)) > 0;) received.append(buf, static_cast<std::size_t>(n));
  });
  std::string lines;
  for (int i = 0; i < 2000; ++i) lines += "line " + std::to_string(i) + "\n";
  bool restored = false;
  std::string stopped;
  {
    const StandardOutputOn screen(ends[1]);
    RealTerminal terminal;
    try {
      terminal.write(lines);
    } catch (const ErrorStop& stop) {
      stopped = stop.what();
    }
    restored = terminal.restoreDefaults();
  }
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(stopped, "");
  EXPECT_TRUE(restored);
  EXPECT_EQ(received, queued + lines);
}

}  // namespace
}  // namespace qz
