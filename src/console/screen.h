#pragma once
// The screen and the keyboard as every dialogue of the suite uses them: text
// and lines, colours, one keyboard line, and the one reply loop of item and
// number input. A refused reply draws "?Redo from start" ("Overflow" first for
// a number too large) and is asked for again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/reply.h"

namespace qz {

class Terminal;

// What a refused reply is asked again with: the prompt and "? ", or "? " alone.
enum class Retry { WithPrompt, MarkOnly };

// A rule that makes a 16-bit whole number of a reply (parseRoundedInt16,
// parseFlooredInt16).
using WholeNumberRule = NumberReply<std::int16_t> (*)(const ItemReply&);

class Screen {
 public:
  explicit Screen(Terminal& terminal) : terminal_(terminal) {}

  void print(std::string_view text);
  void printLine(std::string_view text = {});
  // Lines with nothing on them.
  void emptyLines(int count);
  // Lines holding one blank each.
  void blankLines(int count);
  // Ends the current line unless the cursor is already at the start of one.
  void startLine();
  void setColours(int foreground, int background, std::optional<int> border = std::nullopt);
  void clearScreen();
  // Everything shown so far written out; a screen that cannot take it stops
  // the run.
  void flush();

  // One keyboard line; the end of input stops the program ("Input past end").
  std::string readKeyboardLine();

  // Item input: shows the prompt and "? ". An empty reply leaves the target
  // as it was; a reply of more than one item is refused.
  void itemInput(std::string_view prompt, std::string& target);
  // The same, giving the item: empty for an empty reply.
  std::string askItem(std::string_view prompt);
  // Numeric item input; also refuses what is not a number, and a number too
  // large with "Overflow".
  void numberInput(std::string_view prompt, float& target);
  void numberInput(std::string_view prompt, double& target);
  void numberInput(std::string_view prompt, std::int16_t& target, WholeNumberRule rule,
                   Retry retry = Retry::WithPrompt);

 private:
  template <typename Take>
  void readItem(std::string_view prompt, Retry retry, Take take);
  template <typename T, typename Parse>
  void numericItem(std::string_view prompt, T& target, Parse parse, Retry retry);

  Terminal& terminal_;
};

}  // namespace qz
