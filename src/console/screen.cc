#include "console/screen.h"

#include "platform/terminal.h"
#include "run/error_stop.h"

namespace qz {

void Screen::print(std::string_view text) { terminal_.write(text); }

void Screen::printLine(std::string_view text) {
  terminal_.write(text);
  terminal_.write("\n");
}

void Screen::emptyLines(int count) {
  for (int i = 0; i < count; ++i) printLine();
}

void Screen::blankLines(int count) {
  for (int i = 0; i < count; ++i) printLine(" ");
}

void Screen::startLine() {
  if (!terminal_.atLineStart()) printLine();
}

void Screen::setColours(int foreground, int background, std::optional<int> border) {
  terminal_.setColours(foreground, background, border);
}

void Screen::clearScreen() { terminal_.clearScreen(); }

void Screen::flush() { terminal_.flush(); }

std::string Screen::readKeyboardLine() {
  auto line = terminal_.readLine();
  // The end of input has to leave by exception. Passed on as an empty line it would look like
  // Enter, and readItem would silently keep the target.
  if (!line) throw ErrorStop(msg::kInputPastEnd);
  return std::move(*line);
}

// Shows the prompt and "? " and reads replies until one is taken. take()
// stores the item and returns its status; an empty reply keeps the target.
template <typename Take>
void Screen::readItem(std::string_view prompt, Retry retry, Take take) {
  print(prompt);
  for (;;) {
    print("? ");
    const ItemReply reply = parseItem(readKeyboardLine());
    if (reply.status == ReplyStatus::Empty) return;
    if (reply.status == ReplyStatus::Item) {
      const NumberStatus status = take(reply);
      if (status == NumberStatus::Ok) return;
      // An overflow draws two messages: "40000" for a 16-bit target shows this one and then the
      // redo line below. A refused item such as "a,b" never reaches take() and shows only the redo
      // line.
      if (status == NumberStatus::Overflow) printLine(msg::kOverflow);
    }
    printLine(msg::kRedoFromStart);
    if (retry == Retry::WithPrompt) print(prompt);
  }
}

void Screen::itemInput(std::string_view prompt, std::string& target) {
  readItem(prompt, Retry::WithPrompt, [&target](const ItemReply& reply) {
    target = reply.text;
    return NumberStatus::Ok;
  });
}

std::string Screen::askItem(std::string_view prompt) {
  // Starts empty because Enter leaves the target untouched; a typed pair of quotes with nothing
  // between them gives the same result.
  std::string item;
  itemInput(prompt, item);
  return item;
}

template <typename T, typename Parse>
void Screen::numericItem(std::string_view prompt, T& target, Parse parse, Retry retry) {
  readItem(prompt, retry, [&target, parse](const ItemReply& reply) {
    const auto number = parse(reply);
    // A failed parse leaves the target alone, so Enter at the repeated question still keeps the
    // earlier value.
    if (number.status == NumberStatus::Ok) target = number.value;
    return number.status;
  });
}

void Screen::numberInput(std::string_view prompt, float& target) {
  numericItem(prompt, target, parseSingle, Retry::WithPrompt);
}

void Screen::numberInput(std::string_view prompt, double& target) {
  numericItem(prompt, target, parseDouble, Retry::WithPrompt);
}

void Screen::numberInput(std::string_view prompt, std::int16_t& target, WholeNumberRule rule,
                         Retry retry) {
  numericItem(prompt, target, rule, retry);
}

}  // namespace qz
