#pragma once
// The dialogue helpers shared by both encipherment programs, on top of the
// screen helpers and the reply loop of every program (Screen): line input,
// the two-choice question, the title screen, the pause, the documentation
// pager and the colour scheme. What differs between the two programs is data
// (DialogueTexts), which each program holds itself.

#include <optional>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "platform/colours.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/terminal.h"

namespace qz {

struct DialogueTexts {
  std::string_view banner;         // the title line of the program
  std::string_view clearScreenQuestion;
  int ruleLength;                  // full stops of the title screen's rule line
  std::string_view documentation;  // the pager's file, in the suite directory
  int pageLines;                   // lines per documentation page
  bool emptyLineBeforeMore;        // after the "=====" line of a page
  std::string_view moreQuestion;   // asked after every full page
};

// Colours of the normal dialogue: bright white on blue (the bright blue
// background shows as blue), border blue.
inline constexpr int kNormalForeground = colour::kBrightWhite;
inline constexpr int kNormalBackground = colour::kBrightBlue;
inline constexpr int kNormalBorder = colour::kBlue;

class Dialogue : public Screen {
 public:
  Dialogue(Env& env, const DialogueTexts& texts)
      : Screen(env.terminal), env_(env), texts_(texts) {}

  Env& env() { return env_; }

  bool clearScreenFlag = false;
  bool colourFlag = false;

  // Sets colours only when colour is installed.
  void colourIfInstalled(int foreground, int background, int border);
  void normalColours() { colourIfInstalled(kNormalForeground, kNormalBackground, kNormalBorder); }

  // Line input: shows the prompt, takes the whole line (at most 255 characters).
  std::string lineInput(std::string_view prompt);
  // Line input of a password: each typed character shows as "*".
  std::string secretLineInput(std::string_view prompt);

  // The two-choice question: true for the first letter, false for the second.
  // A blank first letter means Enter.
  bool twoChoice(char first, char second);
  // Prints the question with no line end, then asks the two-choice question.
  bool ask(std::string_view question, char first, char second);

  // The clear-screen and colour questions of the start-up; colour switches
  // to the normal colours and shows the title screen.
  void terminalQuestions();

  // Text files named in the dialogue: "CON:" is the screen (output) or the
  // keyboard (input); any other name goes to the file system.
  std::unique_ptr<TextOutput> openTextOutput(const std::string& name, Permissions permissions);
  std::unique_ptr<TextInput> openTextInput(const std::string& name);

  void titleScreen();
  // " * * * R U N N I N G * * *" blinking: red on black with colour, else
  // grey on black; the colours after it are the normal ones, or 7 on 0.
  void runningBanner();
  void pause();
  void documentationPager();

 private:
  Env& env_;
  const DialogueTexts& texts_;
};

}  // namespace qz
