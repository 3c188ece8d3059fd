/*
 * Runs the documentation index as a program: main gives programMain the arguments, the program's
 * description and the function to run, and returns its result as the exit status.
 */
#include "docindex/doc_index.h"
#include "platform/program_main.h"
#include "suite/program_files.h"

namespace {

// Being constexpr, this needs programName to stay usable in constant expressions.
constexpr qz::ProgramInfo kInfo{
    .name = qz::programName(qz::SuiteProgram::DocumentationIndex),
    .purpose = "Shows where the documentation files of the suite are, how to read them\n"
               "and how to start the programs, then goes back to the menu (answer N) or\n"
               "ends (any other answer).\n",
    .manuals = "PLOVANTE.DOC, section 4",
    .firstManual = "PLOVANTE.DOC",
    .settingsReaders = qz::kSettingsReaders,
};

}  // namespace

int main(int argc, char** argv) {
  return qz::programMain(argc, argv, kInfo, qz::runDocumentationIndex);
}
