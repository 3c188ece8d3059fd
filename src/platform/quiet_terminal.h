#pragma once
// The screen of a program run from its command line: nothing of the
// dialogue's screens is shown, and no question can be answered, since every
// answer is on the command line.

#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace qz {

class QuietTerminal final : public Terminal {
 public:
  void write(std::string_view text) override {
    if (!text.empty()) atLineStart_ = text.back() == '\n';
  }
  void setColours(int, int, std::optional<int>) override {}
  void clearScreen() override { atLineStart_ = true; }
  // A question reached has no answer: the end of input ("Input past end").
  std::optional<std::string> readLine() override { return std::nullopt; }
  std::optional<std::string> readSecretLine() override { return std::nullopt; }
  bool atLineStart() const override { return atLineStart_; }

 private:
  bool atLineStart_ = true;
};

}  // namespace qz
