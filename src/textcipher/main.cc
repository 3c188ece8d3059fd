/*
 * Starts KVELTAR2 by handing programMain the program's description and its two ways of running.
 * The dialogue is runTextProgram, passed as an argument; the command-line form is runTextCommand,
 * stored in the description. Both come to the same TextProgram class: the first builds it without
 * a CommandRun, so that it asks its questions on the screen, the second reaches it through
 * runTextProgramAsGiven with the answers of the command run. The rest is text for the user, held
 * in constants; no cipher work is done here.
 */
#include "platform/program_main.h"
#include "suite/program_files.h"
#include "textcipher/text_command.h"
#include "textcipher/text_program.h"

namespace {

// The texts state behaviour that other code carries out, so a change there has to be made here
// too. The --strict entry follows PlainTextCheck: a tab, a code outside 32 to 126 or a 256th
// character in a line is refused, while 255 characters still pass. The failed header check is
// TextProgram::checkHeader, which wants the first line to start with the version title. The
// designated initializers must stay in the order in which ProgramInfo declares its members.
// Neighbouring string literals join with nothing between them, so a line breaks only where a
// literal holds a newline.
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
    .synopsis = "KVELTAR2 (-e | -d) -k KEYFILE [OPTION]... INPUT OUTPUT\n"
                "KVELTAR2 (-e | -d) -k KEYFILE [OPTION]... --suffix SUF FILE...\n"
                "KVELTAR2 --make-keys FILE\n",
    .commandText =
        "From the command line it enciphers (-e) or deciphers (-d) INPUT into OUTPUT,\n"
        "or each FILE, starting from the key set in KEYFILE, loaded as the dialogue\n"
        "loads a key file. '-' as INPUT or OUTPUT is standard input or output, read\n"
        "and written as a file is (the header line too). The lines written, the key\n"
        "file saved and the log are those of the dialogue given the same key set and\n"
        "answers. With --suffix, each FILE enciphers to FILE+SUF, and each FILE that\n"
        "ends in SUF deciphers to the name without it; each starts from the key set\n"
        "in KEYFILE, as separate runs would, and a file that fails is reported while\n"
        "the others go on. --make-keys runs the dialogue's key entry alone (key type,\n"
        "level, then numbers or passwords, on the terminal) and saves the key set it\n"
        "made in FILE, the key file to encipher with.\n",
    .commandOptions = "  -e                 encipher\n"
                      "  -d                 decipher; the header line of the input is checked\n"
                      "  -k KEYFILE         the key file to start from\n"
                      "      --save-keys FILE\n"
                      "                     save the key set as the run leaves it, for a next\n"
                      "                     file (the dialogue's \"newly Computed\" keys)\n"
                      "      --log FILE     write the statistics log (LPT1: prints it)\n"
                      "      --debug-statistics\n"
                      "                     keep the debugging statistics, which the log shows\n"
                      "      --strict       refuse, before anything is written, a text that\n"
                      "                     would not decipher as it was, its line ends aside (a\n"
                      "                     tab, a character outside the codes 32 to 126, a line\n"
                      "                     of more than 255 characters), naming its first such\n"
                      "                     line; without it, such lines draw a warning\n"
                      "  -q                 no warnings\n"
                      "      --suffix SUF   encipher each FILE to FILE+SUF, or decipher it back\n"
                      "      --make-keys FILE\n"
                      "                     make a key set in the key entry dialogue and save it\n",
    .commandStops = "from the command line, a file that failed (the others are done), with\n"
                    "         --strict a text that would not decipher as it was",
    .examples = "Make a key set and keep it in a key file, in the key entry dialogue:\n\n"
                "  $ KVELTAR2 --make-keys notes.key\n"
                "\nEncipher a file, decipher it back and compare, line ends aside:\n\n"
                "  $ KVELTAR2 -e -k notes.key notes.txt notes.enc\n"
                "  $ KVELTAR2 -d -k notes.key notes.enc notes.out\n"
                "  $ tr -d '\\r' < notes.out | cmp - notes.txt\n"
                "\nSeveral files, each from the key set in notes.key:\n\n"
                "  $ KVELTAR2 -e -k notes.key --suffix .enc a.txt b.txt\n"
                "  $ KVELTAR2 -d -k notes.key --suffix .enc a.txt.enc b.txt.enc\n"
                "\nA filter in a pipe:\n\n"
                "  $ echo Hello | KVELTAR2 -e -k notes.key - - > hello.enc\n"
                "  $ KVELTAR2 -d -k notes.key - - < hello.enc | tr -d '\\r'\n",
    .commandForm = qz::runTextCommand,
};

}  // namespace

// The value programMain returns becomes the exit status of the process. runTextProgram is passed
// as a function and not called here; its own result is that of TextProgram::run, and main adds no
// handling around either.
int main(int argc, char** argv) { return qz::programMain(argc, argv, kInfo, qz::runTextProgram); }
