#pragma once
// The screen and keyboard. Colours are IBM text-mode numbers; the real
// terminal maps them to ANSI sequences, the scripted one records them.

#include <optional>
#include <string>
#include <string_view>

struct termios;

namespace qz {

// The IBM text-mode colour numbers: eight colours, their bright forms kBright
// above them, and kBlink added to a foreground to make it blink.
namespace colour {
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGrey = 7;
inline constexpr int kBright = 8;
inline constexpr int kDarkGrey = 8;
inline constexpr int kBrightBlue = 9;
inline constexpr int kBrightGreen = 10;
inline constexpr int kBrightCyan = 11;
inline constexpr int kBrightRed = 12;
inline constexpr int kBrightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kBrightWhite = 15;
inline constexpr int kBlink = 16;
}  // namespace colour

// The terminal's own colours: light grey on black.
inline constexpr int kDefaultForeground = colour::kLightGrey;
inline constexpr int kDefaultBackground = colour::kBlack;

class Terminal {
 public:
  virtual ~Terminal() = default;

  virtual void write(std::string_view text) = 0;
  // Foreground 0..31 (16 added blinks), background 0..15, border 0..15.
  virtual void setColours(int foreground, int background, std::optional<int> border) = 0;
  virtual void clearScreen() = 0;
  // One keyboard line without its line end; nullopt at the end of input.
  virtual std::optional<std::string> readLine() = 0;
  // The same for a password: never shown, each character echoed as "*".
  virtual std::optional<std::string> readSecretLine() = 0;
  virtual void flush() {}
  // Whether the last text written ended a line (or nothing was written).
  virtual bool atLineStart() const = 0;
};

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
