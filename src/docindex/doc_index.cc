#include "docindex/doc_index.h"

#include <string_view>

#include "console/screen.h"
#include "platform/launch.h"
#include "run/command_line.h"
#include "run/error_stop.h"
#include "suite/program_files.h"

namespace qz {

namespace {

// The screen is already clear when the index starts, so it is not cleared.
constexpr std::string_view kIndex[] = {
    "   * * *  D O C U M E N T A T I O N  * * *",
    " ",
    "       (1) for KVELTAR1:",
    " ",
    "           KVELTAR1.DOC",
    "           TALVIN11.DOC, TALVIN12.DOC, TALVIN13.DOC, ....etc.",
    " ",
    "       (2) for KVELTAR2:",
    " ",
    "           KVELTAR2.DOC",
    "           TALVIN21.DOC, TALVIN22.DOC, TALVIN23.DOC, ....etc.",
    " ",
    "       To display Documentation type one of the following in DOS:",
    " ",
    "           A> COPY TALVIN11.DOC LPT1:     TYPE TALVIN11.DOC",
    "           A> COPY PLOVANTE.DOC LPT1:     TYPE PLOVANTE.DOC",
    " ",
    "       To begin Execution of KVELTAR programs type in DOS:",
    " ",
    "           A> OBRANDO   (or)  A> KVELTAR2   (or)  A> KVELTAR1",
    " ",
};

// The DOS commands above find nothing here: where the files really are, and
// how to read one of them on this system.
void showDocumentationFolder(Screen& screen, const std::filesystem::path& folder) {
  if (folder.empty()) {
    screen.printLine("       The folder of the documentation files could not be found.");
  } else {
    screen.printLine("       On this system the documentation files are in the folder");
    screen.printLine("           " + folder.string());
    screen.printLine("       To read one of them, type for example:");
    screen.printLine("           less " + shellWord((folder / "TALVIN11.DOC").string()));
  }
  screen.blankLines(1);
}

constexpr std::string_view kQuestion = "Wish to EXIT and not return to main MENU (Y or N): ";

}  // namespace

int runDocumentationIndex(Env& env) {
  Screen screen(env.terminal);
  for (const std::string_view line : kIndex) screen.printLine(line);
  showDocumentationFolder(screen, env.suiteDirectory);
  const std::string reply = screen.askItem(kQuestion);
  // Only the first character counts: "No" and "never" go back as "N" does.
  if (!reply.empty() && (reply.front() == 'N' || reply.front() == 'n')) {
    env.starter.start(programFile(SuiteProgram::Launcher));
  }
  return kExitNormal;
}

}  // namespace qz
