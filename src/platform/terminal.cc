#include "platform/terminal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/secure_zero.h"
#include "platform/signals.h"

namespace qz {

namespace {

// IBM colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI.
constexpr int kAnsiOfIbm[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed screen is not worth a stop
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::string ansiColours(int foreground, int background) {
  const bool blink = (foreground & 16) != 0;
  const int fg = foreground & 15;
  const int bg = background & 7;
  std::string seq = "\x1b[0";
  if (blink) seq += ";5";
  if (fg != 7 || bg != 0) {
    seq += ';';
    seq += std::to_string(fg < 8 ? 30 + kAnsiOfIbm[fg] : 90 + kAnsiOfIbm[fg - 8]);
    seq += ';';
    seq += std::to_string(40 + kAnsiOfIbm[bg]);
  }
  seq += 'm';
  return seq;
}

RealTerminal::RealTerminal() : echoReplies_(!::isatty(STDIN_FILENO)) {}

RealTerminal::~RealTerminal() { flush(); }

void RealTerminal::write(std::string_view text) {
  if (text.empty()) return;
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
// every write.
void RealTerminal::flush() {
  writeAll(STDOUT_FILENO, out_);
  secureZero(out_);
}

// Reads byte by byte on purpose: a started program takes over standard input,
// so nothing beyond the current line may be consumed here.
std::optional<std::string> RealTerminal::readLine() {
  flush();
  std::string line;
  line.reserve(256);  // a line of up to 255 characters grows in place: no stale copies
  bool any = false;
  for (;;) {
    char ch;
    const ssize_t n = ::read(STDIN_FILENO, &ch, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (ch == '\n') break;
    line += ch;
  }
  if (!any) return std::nullopt;
  atLineStart_ = true;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (echoReplies_) {
    write(line);
    write("\n");
  }
  return line;
}

void RealTerminal::restoreDefaults() {
  if (coloured_) {
    const bool lineStart = atLineStart_;
    write("\x1b[0m");
    atLineStart_ = lineStart;
  }
  coloured_ = false;
  flush();
}

}  // namespace qz
