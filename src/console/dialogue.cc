/*
 * Holds the questions, screens and console files of the dialogue, which print and read through the
 * same terminal. The two answers taken at start-up, clear screen and colour, are kept as flags,
 * and later screens follow them. Text files are opened through here so that the console name
 * yields an object that writes to or reads from this dialogue, while other names go to the file
 * system. Those console objects refer back to the dialogue and must not outlive it.
 */
#include "console/dialogue.h"

#include "platform/colours.h"
#include "platform/files.h"
#include "platform/launch.h"
#include "platform/terminal.h"
#include "run/error_stop.h"

namespace qz {

void Dialogue::colourIfInstalled(int foreground, int background, int border) {
  if (colourFlag) setColours(foreground, background, border);
}

std::string Dialogue::lineInput(std::string_view prompt) {
  print(prompt);
  std::string line = readKeyboardLine();
  // What is typed past the limit is dropped without a message.
  if (line.size() > kMaxLine) line.resize(kMaxLine);
  return line;
}

std::string Dialogue::secretLineInput(std::string_view prompt) {
  print(prompt);
  auto line = env_.terminal.readSecretLine();
  // No line means that input has ended, so the run stops here instead of going on with an empty
  // password.
  if (!line) throw ErrorStop(msg::kInputPastEnd);
  // Cut in place: the text is not copied, and the caller clears all of it.
  if (line->size() > kMaxLine) line->resize(kMaxLine);
  return std::move(*line);
}

// The letters must be given as capitals, because the answer is raised to a capital before it is
// compared.
bool Dialogue::twoChoice(char first, char second) {
  for (;;) {
    if (first != ' ') {
      print(std::string(" (") + first + " or " + second + ") ");
    } else {
      print(std::string(" ( ") + second + " or <CR> ) ");
    }
    std::string answer = " ";
    itemInput("", answer);
    if (answer.empty()) {
      // Enter is an answer only when the first choice is blank; otherwise the question is shown
      // again, without the error text.
      if (first == ' ') return true;
      continue;
    }
    // Through unsigned char, so that a byte above 127 does not turn negative. Codes above 90, the
    // code of "Z", drop by 32: "y" is 121 and becomes 89, "Y".
    int code = static_cast<unsigned char>(answer.front());
    if (code > 90) code -= 32;
    if (code == static_cast<unsigned char>(first)) return true;
    if (code == static_cast<unsigned char>(second)) return false;
    print("    ERROR: Re-enter as follows: ");
  }
}

bool Dialogue::ask(std::string_view question, char first, char second) {
  print(question);
  return twoChoice(first, second);
}

void Dialogue::terminalQuestions() {
  // Asked first, because titleScreen below looks at this flag to choose between clearing the
  // screen and drawing a rule line.
  clearScreenFlag = ask(texts_.clearScreenQuestion, 'Y', 'N');
  emptyLines(2);
  colourFlag = ask("Do you have COLOR installed on your PC", 'Y', 'N');
  if (colourFlag) {
    normalColours();
    titleScreen();
  }
}

namespace {

class ScreenOutput final : public TextOutput {
 public:
  explicit ScreenOutput(Dialogue& dialogue) : d_(dialogue) {}
  void writeLine(std::string_view line) override { d_.printLine(line); }
  // A key file or log shown is saved only once the screen has taken it all.
  void close() override { d_.flush(); }

 private:
  Dialogue& d_;
};

// The keyboard never reaches an end of its own: its end is the end of input,
// which stops a key file ("Input past end") and ends console text.
class KeyboardInput final : public TextInput {
 public:
  explicit KeyboardInput(Dialogue& dialogue) : d_(dialogue) {}
  bool atEnd() override { return false; }
  // Cut to the length limit like other dialogue input, unlike nextLine below.
  std::string readLine() override { return d_.lineInput(""); }
  // The typed line whole, however long; nullopt at the end of input.
  std::optional<std::string> nextLine() override { return d_.env().terminal.readLine(); }
  void close() override {}

 private:
  Dialogue& d_;
};

}  // namespace

std::unique_ptr<TextOutput> Dialogue::openTextOutput(const std::string& name,
                                                     Permissions permissions) {
  // The permissions and the output mode have no part in console output; they matter for real files
  // alone.
  if (name == kConsoleName) return std::make_unique<ScreenOutput>(*this);
  return env_.files.openTextOutput(name, permissions, OutputMode::ReplaceWhole);
}

std::unique_ptr<TextInput> Dialogue::openTextInput(const std::string& name) {
  if (name == kConsoleName) return std::make_unique<KeyboardInput>(*this);
  return env_.files.openTextInput(name);
}

void Dialogue::titleScreen() {
  if (clearScreenFlag) {
    clearScreen();
  } else {
    printLine();
    printLine(std::string(static_cast<size_t>(texts_.ruleLength), '.'));
    printLine();
  }
  printLine(texts_.banner);
  emptyLines(2);
}

void Dialogue::runningBanner() {
  if (colourFlag) {
    setColours(colour::kBlink + colour::kRed, colour::kBlack, colour::kBlack);
  } else {
    // normalColours does nothing without colour, so this case sets its colours directly, and puts
    // the defaults back after the banner.
    setColours(colour::kBlink + colour::kLightGrey, colour::kBlack);
  }
  printLine(" * * * R U N N I N G * * *");
  if (colourFlag) {
    normalColours();
  } else {
    setColours(kDefaultForeground, kDefaultBackground);
  }
}

void Dialogue::pause() {
  emptyLines(2);
  print(" <PAUSE> Press Enter to Continue ");
  (void)lineInput("");
}

void Dialogue::documentationPager() {
  const std::string path = suiteFile(env_.suiteDirectory, texts_.documentation).string();
  auto file = env_.files.openTextInput(path);
  for (;;) {
    titleScreen();
    for (int n = 0; n < texts_.pageLines; ++n) {
      // Tested before each line, the first of a page included. With 20 lines a page and a file of
      // 40, the question still follows the second page, and going on shows a title with no text
      // and then the pause.
      if (file->atEnd()) {
        pause();
        titleScreen();
        file->close();
        return;
      }
      printLine(file->readLine());
    }
    printLine("=======================");
    if (texts_.emptyLineBeforeMore) printLine();
    print(texts_.moreQuestion);
    // Enter goes on to the next page; "N" leaves the pager with a fresh title screen.
    if (!twoChoice(' ', 'N')) {
      titleScreen();
      file->close();
      return;
    }
  }
}

}  // namespace qz
