/*
 * Entry point of the menu: it passes the program's description and runLauncher to programMain and
 * returns its result as the exit status.
 */
#include "launcher/launcher.h"
#include "platform/program_main.h"
#include "suite/program_files.h"

namespace {

// The purpose text repeats the option numbers of the menu, so a changed option has to be changed
// here too.
constexpr qz::ProgramInfo kInfo{
    .name = qz::programName(qz::SuiteProgram::Launcher),
    .purpose = "The menu of QZ Security by Encipherment, version 1.53. It lists the five\n"
               "tasks of the suite and starts the program of the option chosen in its own\n"
               "place: 1 KVELTAR1 (any file), 2 KVELTAR2 (printable text), 3 FENDRIL (where\n"
               "the documentation is), 4 SKALMOR (erase a file), 5 TRELVIK1 (integrity\n"
               "check); 9 ends.\n",
    .manuals = "PLOVANTE.DOC, section 3",
    .firstManual = "PLOVANTE.DOC",
    .settingsReaders = qz::kSettingsReaders,
};

}  // namespace

int main(int argc, char** argv) { return qz::programMain(argc, argv, kInfo, qz::runLauncher); }
