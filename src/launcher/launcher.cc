/*
 * Shows a fixed menu, reads one number and starts the program it stands for. The menu text and the
 * program table are separate, and the number typed is a position in the table counted from 1, so
 * the two must change together.
 */
#include "launcher/launcher.h"

#include <iterator>
#include <string>

#include "console/screen.h"
#include "platform/launch.h"
#include "run/error_stop.h"
#include "suite/program_files.h"

namespace qz {

namespace {

// Each is shown padded with blanks to the full menu width.
constexpr std::string_view kMenu[] = {
    "  -------> QZ Security by Encipherment <-------",
    "",
    "",
    "  Options:       IBM PC-DOS  8 0 8 8  Version",
    "",
    "   (1) SuperEncipherment of Binary FILES resulting in",
    "       binary FILES. This data will contain non-printable",
    "       characters. Read files as Sectors. No Console input.",
    "",
    "   (2) SuperEncipherment of Printable data input from files",
    "       or Console. The output is always printable and is",
    "       line-oriented; using carriage returns <CR>. The",
    "       output may go to the printer, a file, or the console.",
    "",
    "   (3) Documentation/Help screen",
    "   (4) Securely Delete & Erase a file; and its data",
    "   (5) Verify Security Integrity; Tamper proof checking",
    "",
    "   (9) - - - EXIT / STOP / END of Menu",
};

// The programs of options 1 to 5.
constexpr SuiteProgram kOptions[] = {
    SuiteProgram::BinaryCipher,
    SuiteProgram::TextCipher,
    SuiteProgram::DocumentationIndex,
    SuiteProgram::Erase,
    SuiteProgram::ChoiceVerifier,
};

constexpr std::string_view kPrompt = " Enter Which Option NUMBER ====> ";

}  // namespace

std::optional<std::string_view> menuProgram(int option) {
  // The upper bound follows the table's size, so an entry added at its end is accepted without a
  // change here. This check also keeps the index below in range.
  if (option < 1 || option > static_cast<int>(std::size(kOptions))) return std::nullopt;
  // Option 3 reads kOptions[2], the documentation index.
  return programFile(kOptions[option - 1]);
}

int runLauncher(Env& env) {
  Screen screen(env.terminal);
  screen.clearScreen();
  for (const std::string_view text : kMenu) {
    std::string line(text);
    // An empty entry becomes 63 blanks; a text longer than kMenuLineLength would be cut to it.
    line.resize(kMenuLineLength, ' ');
    screen.printLine(line);
  }
  screen.blankLines(1);
  // An empty reply is the option 0, as a reply of blanks is.
  std::int16_t option = 0;
  screen.numberInput(kPrompt, option, parseRoundedInt16);
  // The menu's 9 has no case of its own: like 0, it lies outside the table and falls through to
  // the exit.
  if (const auto program = menuProgram(option)) env.starter.start(*program);
  screen.clearScreen();
  return kExitNormal;
}

}  // namespace qz
