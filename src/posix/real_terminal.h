#pragma once
// The terminal of the process, through POSIX calls: ANSI sequences for the
// colours, termios for the password's modes.

#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal.h"

struct termios;

namespace qz {

// The terminal of the process: standard output and standard input.
// The screen is line-buffered. A write to standard output that fails (a full
// device, a closed pipe) stops the run with the condition's message ("Disk
// full", "Device I/O error"): the text not written is dropped, and every
// later write or flush stops the same way.
class RealTerminal final : public Terminal {
 public:
  RealTerminal();
  ~RealTerminal() override;

  void write(std::string_view text) override;
  void setColours(int foreground, int background, std::optional<int> border) override;
  void clearScreen() override;
  // A line that the end of input ended (Ctrl-D after a partial line, at a
  // terminal) is delivered, and the next read is then the end of input.
  std::optional<std::string> readLine() override;
  std::optional<std::string> readSecretLine() override;
  void flush() override;
  bool atLineStart() const override { return atLineStart_; }

  // Whether a write to standard output has failed, and the failure's message.
  bool failed() const { return error_ != 0; }
  std::string failure() const;

  // Writes the rest of the screen and goes back to the terminal's own
  // colours (SGR 0) if a colour was ever set; never throws. False when the
  // screen has failed, now or before (the reset is then still tried).
  bool restoreDefaults() noexcept;

 private:
  // Writes and clears the buffered screen text; false when the screen has
  // failed, now or before.
  bool writeOut() noexcept;
  [[noreturn]] void stop() const;
  // Whether an end of input is due that ended the line read before.
  bool takeEnd();
  // The line as it comes from standard input, not echoed.
  std::optional<std::string> readRawLine();
  // A password typed at a terminal, with the echo off.
  std::optional<std::string> readTypedSecret(const struct termios& original);
  void echo(std::string_view text);

  bool echoReplies_;
  bool coloured_ = false;
  bool atLineStart_ = true;
  bool endDue_ = false;
  int error_ = 0;  // errno of the write to standard output that failed
  std::string out_;
};

// The ANSI sequence for an IBM colour pair (exposed for tests).
std::string ansiColours(int foreground, int background);

}  // namespace qz
