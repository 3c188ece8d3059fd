/*
 * Passes the command line, a constant description of the program and its run function to the
 * shared programMain, whose result becomes the exit status.
 */
#include "platform/program_main.h"
#include "suite/program_files.h"
#include "textcipher/text_program.h"

namespace {

// Evaluated at compile time, so programName must stay usable in constant expressions; the named
// members must follow the order in which ProgramInfo declares them.
constexpr qz::ProgramInfo kInfo{
    .name = qz::programName(qz::SuiteProgram::TextCipher),
    .purpose = "Enciphers or deciphers printable text line by line, from a file or the\n"
               "keyboard (CON:) to a file, the printer (LPT1:) or the screen (CON:). An\n"
               "enciphered file starts with a header line that deciphering checks. The\n"
               "key set is typed as numbers, derived from passwords or loaded from a key\n"
               "file; to decipher, use the key set with which the encipherment started.\n",
    .manuals = "TALVIN21.DOC to TALVIN23.DOC, with the help pages KVELTAR2.DOC",
    .firstManual = "TALVIN21.DOC",
    .ownStops = "a failed header check; a bad key file",
    .enciphers = true,
    .namedStop = "notes.txt: No such file or directory",
};

}  // namespace

int main(int argc, char** argv) { return qz::programMain(argc, argv, kInfo, qz::runTextProgram); }
