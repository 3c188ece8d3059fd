#pragma once
// A terminal for tests: replies come from a script, and everything shown is
// kept as one transcript. Replies are echoed with a line end, as on a screen,
// a password as one "*" per character; colour changes appear as {fg,bg,border} or {fg,bg}, a clear screen as {CLS}.

#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/terminal.h"

namespace qz::testing {

class ScriptedTerminal final : public qz::Terminal {
 public:
  ScriptedTerminal() = default;
  explicit ScriptedTerminal(std::vector<std::string> replies)
      : replies_(replies.begin(), replies.end()) {}

  void reply(std::string line) { replies_.push_back(std::move(line)); }
  void replies(std::initializer_list<std::string> lines) {
    for (const auto& l : lines) replies_.push_back(l);
  }

  void write(std::string_view text) override {
    if (text.empty()) return;
    transcript_.append(text);
    atLineStart_ = text.back() == '\n';
  }
  void setColours(int foreground, int background, std::optional<int> border) override {
    transcript_ += "{" + std::to_string(foreground) + "," + std::to_string(background);
    if (border) transcript_ += "," + std::to_string(*border);
    transcript_ += "}";
  }
  void clearScreen() override {
    transcript_ += "{CLS}";
    atLineStart_ = true;
  }
  std::optional<std::string> readLine() override {
    auto line = nextReply();
    if (line) transcript_ += *line + "\n";
    return line;
  }
  std::optional<std::string> readSecretLine() override {
    auto line = nextReply();
    if (line) transcript_ += std::string(line->size(), '*') + "\n";
    return line;
  }
  bool atLineStart() const override { return atLineStart_; }

  const std::string& transcript() const { return transcript_; }
  // The transcript from the given offset on, for asserting one step at a time.
  std::string since(std::size_t offset) const { return transcript_.substr(offset); }
  std::size_t size() const { return transcript_.size(); }
  bool scriptDone() const { return replies_.empty(); }
  // The replies read so far, in order.
  const std::vector<std::string>& taken() const { return taken_; }
  void clearTranscript() { transcript_.clear(); }

 private:
  std::optional<std::string> nextReply() {
    if (replies_.empty()) return std::nullopt;
    std::string line = std::move(replies_.front());
    replies_.pop_front();
    taken_.push_back(line);
    atLineStart_ = true;
    return line;
  }

  std::deque<std::string> replies_;
  std::vector<std::string> taken_;
  std::string transcript_;
  bool atLineStart_ = true;
};

}  // namespace qz::testing
