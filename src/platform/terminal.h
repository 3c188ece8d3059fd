#pragma once
// The screen and keyboard. Colours are IBM text-mode numbers
// (platform/colours.h); the real terminal maps them to ANSI sequences, the
// scripted one records them.

#include <optional>
#include <string>
#include <string_view>

namespace qz {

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

}  // namespace qz
