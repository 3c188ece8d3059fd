/*
 * Starts the binary cipher program: main hands the arguments, the descriptive texts in kInfo and
 * the entry function runBinaryProgram to programMain, and returns its result as the exit status.
 */
#include "bincipher/binary_program.h"
#include "platform/program_main.h"
#include "suite/program_files.h"

namespace {

// The limit of 4,193,792 bytes is 8,191 records of 512; the size in namedStop exceeds it.
// BinaryProgram::chooseDirection prints the same figure, so the texts must change together.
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
};

}  // namespace

int main(int argc, char** argv) {
  return qz::programMain(argc, argv, kInfo, qz::runBinaryProgram);
}
