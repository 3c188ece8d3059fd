/*
 * Describes the program to the shared program main and starts it. The description holds the help
 * texts and the entry point for the command line, runBinaryCommand; main passes the dialogue's
 * entry point, runBinaryProgram, beside it. Both entry points build a BinaryProgram, so the two
 * forms share one record loop and differ in where the answers come from.
 */
#include "bincipher/binary_command.h"
#include "bincipher/binary_program.h"
#include "platform/program_main.h"
#include "suite/program_files.h"

namespace {

// The sizes in these texts are plain literals, so a change to the limits has to be made here and
// in the message of chooseDirection too. 4,193,792 bytes are 8191 records of 512. One byte more
// would need 8192 records, or 4,194,304 bytes, which is above the 4,194,176 an input may have, so
// the result could not be read back. Output comes in whole records: a file of 1000 bytes gives
// 1024, which is why the example cuts the deciphered file to its old size before comparing. The
// mode is set before the input is opened and is not taken from it, hence the advice to decipher
// with the same -m.
constexpr qz::ProgramInfo kInfo{
    .name = qz::programName(qz::SuiteProgram::BinaryCipher),
    .purpose = "Enciphers or deciphers any file, record by record (512 bytes), into a\n"
               "second file or in place, with character or bit scrambling on top of a\n"
               "keyed byte substitution. The largest file that enciphers is 4,193,792\n"
               "bytes. The key set is typed as numbers, derived from passwords or loaded\n"
               "from a key file; to decipher, use the key set with which the\n"
               "encipherment started.\n",
    .manuals = "TALVIN11.DOC to TALVIN13.DOC, with the help pages KVELTAR1.DOC",
    .firstManual = "TALVIN11.DOC",
    .ownStops = "a bad key file",
    .enciphers = true,
    .namedStop = "photo.jpg: 5,242,880 bytes, more than the 4,193,792 that encipher",
    .synopsis = "KVELTAR1 (-e | -d) -k KEYFILE [OPTION]... INPUT OUTPUT\n"
                "KVELTAR1 (-e | -d) -k KEYFILE [OPTION]... --in-place FILE...\n"
                "KVELTAR1 (-e | -d) -k KEYFILE [OPTION]... --suffix SUF FILE...\n"
                "KVELTAR1 --make-keys FILE\n",
    .commandText =
        "From the command line it enciphers (-e) or deciphers (-d) INPUT into OUTPUT,\n"
        "or each FILE in place or into another name, starting from the key set in\n"
        "KEYFILE, loaded as the dialogue loads a key file. '-' as INPUT is standard\n"
        "input, read whole before the run, since the record counts need its length\n"
        "(4,194,176 bytes at most, as for a file); '-' as OUTPUT is standard output,\n"
        "its records written in order. The records written, the key file saved and\n"
        "the log are those of the dialogue given the same key set and answers.\n"
        "--in-place rewrites each FILE as the dialogue does when the output names the\n"
        "input, room for the whole result secured first; with --suffix, each FILE\n"
        "enciphers to FILE+SUF, and each FILE that ends in SUF deciphers to the name\n"
        "without it. Each FILE starts from the key set in KEYFILE, as separate runs\n"
        "would, and a file that fails is reported while the others go on.\n"
        "--make-keys runs the dialogue's key entry alone (key type, level, then\n"
        "numbers or passwords, on the terminal) and saves the key set it made in\n"
        "FILE, the key file to encipher with.\n",
    .commandOptions = "  -e                 encipher\n"
                      "  -d                 decipher\n"
                      "  -k KEYFILE         the key file to start from\n"
                      "  -m c, -m b         character scrambling (c, the default) or bit\n"
                      "                     scrambling (b); decipher with the mode that enciphered\n"
                      "      --save-keys FILE\n"
                      "                     save the key set as the run leaves it, for a next\n"
                      "                     file (the dialogue's \"newly Computed\" keys)\n"
                      "      --log FILE     write the statistics log (LPT1: prints it)\n"
                      "  -q                 no warnings\n"
                      "      --in-place     rewrite each FILE in place\n"
                      "      --suffix SUF   encipher each FILE to FILE+SUF, or decipher it back\n"
                      "      --make-keys FILE\n"
                      "                     make a key set in the key entry dialogue and save it\n",
    .commandStops = "from the command line, a file that failed (the others are done)",
    .examples = "Make a key set and keep it in a key file, in the key entry dialogue:\n\n"
                "  $ KVELTAR1 --make-keys photo.key\n"
                "\nEncipher a file, decipher it back, cut it to its size and compare:\n\n"
                "  $ KVELTAR1 -e -k photo.key photo.jpg photo.enc\n"
                "  $ KVELTAR1 -d -k photo.key photo.enc photo.out\n"
                "  $ truncate -s \"$(stat -c %s photo.jpg)\" photo.out\n"
                "  $ cmp photo.out photo.jpg\n"
                "\nSeveral files, each from the key set in photo.key, bit scrambled:\n\n"
                "  $ KVELTAR1 -e -m b -k photo.key --suffix .enc a.jpg b.jpg\n"
                "  $ KVELTAR1 -d -m b -k photo.key --suffix .enc *.jpg.enc\n"
                "\nA filter in a pipe (tar reads past the zeros that end the last record):\n\n"
                "  $ tar -cf - notes | KVELTAR1 -e -k photo.key - - > notes.tar.enc\n"
                "  $ KVELTAR1 -d -k photo.key notes.tar.enc - | tar -tvf -\n",
    .commandForm = qz::runBinaryCommand,
};

}  // namespace

// The dialogue's function takes only the environment, so its BinaryProgram has no command run and
// startUp asks its questions. The command line's function is reached through kInfo instead. The
// result of programMain becomes the exit status unchanged.
int main(int argc, char** argv) {
  return qz::programMain(argc, argv, kInfo, qz::runBinaryProgram);
}
