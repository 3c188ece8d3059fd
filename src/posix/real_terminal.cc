#include "posix/real_terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/colours.h"
#include "platform/files.h"
#include "posix/descriptors.h"
#include "posix/file_errors.h"
#include "posix/signals.h"
#include "run/error_stop.h"
#include "run/secure_zero.h"
#include "run/visible_text.h"

namespace qz {

namespace {

// IBM colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI.
constexpr int kAnsiOfIbm[] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string ansiColours(int foreground, int background) {
  const bool blink = (foreground & colour::kBlink) != 0;
  const int fg = foreground & 15;
  const int bg = background & 7;
  std::string seq = "\x1b[0";
  if (blink) seq += ";5";
  if (fg != kDefaultForeground || bg != kDefaultBackground) {
    seq += ';';
    seq += std::to_string(fg < colour::kBright ? 30 + kAnsiOfIbm[fg]
                                               : 90 + kAnsiOfIbm[fg - colour::kBright]);
    seq += ';';
    seq += std::to_string(40 + kAnsiOfIbm[bg]);
  }
  seq += 'm';
  return seq;
}

RealTerminal::RealTerminal() : echoReplies_(!::isatty(STDIN_FILENO)) {}

RealTerminal::~RealTerminal() { (void)writeOut(); }

std::string RealTerminal::failure() const {
  return failed() ? errorMessage(error_, Access::Writing) : std::string();
}

void RealTerminal::stop() const { throw ErrorStop(failure()); }

void RealTerminal::write(std::string_view text) {
  if (text.empty()) return;
  if (failed()) stop();
  out_.append(text);
  atLineStart_ = text.back() == '\n';
  // Line-buffered, as a screen is: a line shows before the work after it.
  if (text.find('\n') != std::string_view::npos || out_.size() >= 8192) flush();
}

void RealTerminal::setColours(int foreground, int background, std::optional<int> /*border*/) {
  coloured_ = true;
  markTerminalColoured();
  const bool lineStart = atLineStart_;
  write(ansiColours(foreground, background));
  atLineStart_ = lineStart;
}

void RealTerminal::clearScreen() {
  write("\x1b[2J\x1b[H");
  atLineStart_ = true;
}

// The screen text may hold key displays and echoed passwords: cleared after
// every write, and dropped once the screen has failed.
bool RealTerminal::writeOut() noexcept {
  if (!failed() && !out_.empty()) error_ = writeAllOrErrno(STDOUT_FILENO, out_);
  secureZero(out_);
  return !failed();
}

void RealTerminal::flush() {
  if (!writeOut()) stop();
}

bool RealTerminal::takeEnd() {
  const bool due = endDue_;
  endDue_ = false;
  return due;
}

// Reads byte by byte on purpose: a started program takes over standard input,
// so nothing beyond the current line may be consumed here.
std::optional<std::string> RealTerminal::readRawLine() {
  flush();
  if (takeEnd()) return std::nullopt;
  std::string line;
  line.reserve(256);  // a line of up to 255 characters grows in place: no stale copies
  bool any = false;
  for (;;) {
    char ch;
    const ssize_t n = ::read(STDIN_FILENO, &ch, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // At a terminal, the end key after a partial line hands that line
      // over; pressed again it gives this end, which belongs to the next read.
      endDue_ = any;
      break;
    }
    any = true;
    if (ch == '\n') break;
    line += ch;
  }
  if (!any) return std::nullopt;
  atLineStart_ = true;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The echo shows control characters as a terminal's own echo does, so that
// a reply (a file's name, from a script) cannot send the screen a control
// sequence.
std::optional<std::string> RealTerminal::readLine() {
  auto line = readRawLine();
  if (line && echoReplies_) {
    std::string shown = visibleName(*line);
    write(shown);
    write("\n");
    secureZero(shown);  // typed text may be the plain text itself
  }
  return line;
}

std::optional<std::string> RealTerminal::readSecretLine() {
  termios original{};
  if (!echoReplies_ && ::tcgetattr(STDIN_FILENO, &original) == 0) return readTypedSecret(original);
  auto line = readRawLine();
  if (line && echoReplies_) {
    write(std::string(line->size(), '*'));
    write("\n");
  }
  return line;
}

namespace {

// The keyboard without its own echo and line editing, a character at a
// time; Ctrl-C and the other signal keys still work. The modes are put back
// however the reading ends, and by the signal handlers should it never end.
class EchoOff {
 public:
  explicit EchoOff(const termios& original) : original_(original) {
    termios quiet = original;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK | ECHONL);
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    holdTerminalModes(original_);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  ~EchoOff() {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &original_);
    releaseTerminalModes();
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  termios original_;
};

bool isKey(unsigned char ch, cc_t key) { return key != _POSIX_VDISABLE && ch == key; }

}  // namespace

// Unbuffered: each key's star shows at once.
void RealTerminal::echo(std::string_view text) {
  if (failed()) stop();
  error_ = writeAllOrErrno(STDOUT_FILENO, text);
  if (failed()) stop();
}

// Enter ends the line; Backspace (DEL, ^H or the terminal's erase key) takes
// back one character and its star, the kill key (^U) all of them; the end of
// input key (^D) on an empty line is the end of input, as at any question.
// Characters beyond the longest line are not taken, so the text never moves
// in memory.
std::optional<std::string> RealTerminal::readTypedSecret(const struct termios& original) {
  flush();
  if (takeEnd()) return std::nullopt;
  const EchoOff quiet(original);
  std::string line;
  line.reserve(kMaxLine + 1);
  const auto takeBack = [&](std::size_t count) {
    std::string back;
    for (; count > 0 && !line.empty(); --count) {
      line.back() = '\0';
      line.pop_back();
      back += "\b \b";
    }
    echo(back);
  };
  for (;;) {
    unsigned char ch = 0;
    const ssize_t n = ::read(STDIN_FILENO, &ch, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (line.empty()) return std::nullopt;
      endDue_ = true;  // a hang-up ends the line, as a line read does
      break;
    }
    if (ch == '\n' || ch == '\r') break;
    if (ch == 0x7f || ch == '\b' || isKey(ch, original.c_cc[VERASE])) {
      takeBack(1);
    } else if (isKey(ch, original.c_cc[VKILL])) {
      takeBack(line.size());
    } else if (isKey(ch, original.c_cc[VEOF])) {
      if (line.empty()) return std::nullopt;
    } else if (line.size() < kMaxLine) {
      line += static_cast<char>(ch);
      echo("*");
    }
  }
  echo("\n");
  atLineStart_ = true;
  return line;
}

bool RealTerminal::restoreDefaults() noexcept {
  const bool written = writeOut();
  if (coloured_) {
    // Tried even on a failed screen: where a failure cut a colour sequence
    // short, the reset's ESC ends it.
    const int error = writeAllOrErrno(STDOUT_FILENO, "\x1b[0m");
    if (written) error_ = error;
    coloured_ = false;
  }
  return !failed();
}

}  // namespace qz
