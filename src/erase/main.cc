#include "erase/erase_program.h"
#include "platform/program_main.h"
#include "suite/program_files.h"

namespace {

constexpr qz::ProgramInfo kInfo{
    .name = qz::programName(qz::SuiteProgram::Erase),
    .purpose = "Overwrites one regular file with bytes of value 255, makes the writes\n"
               "durable, deletes it and starts the menu again. It refuses links, folders,\n"
               "devices and pipes. Overwriting cannot reach copies that the file system or\n"
               "the storage device keeps elsewhere (flash storage, copy-on-write file\n"
               "systems, snapshots, backups): the manual says more.\n",
    .manuals = "PLOVANTE.DOC, section 5",
    .firstManual = "PLOVANTE.DOC",
    .settingsReaders = qz::kSettingsReaders,
    .namedStop = "notes.lnk: a symbolic link is not erased",
    .synopsis = "SKALMOR FILE...\n",
    .commandText = "From the command line it erases each FILE in turn, with the same refusals,\n"
                   "says nothing of a file erased and ends: the menu is not started. A FILE\n"
                   "that cannot be erased is reported and the others go on.\n",
    .commandOptions = "  --                 the arguments after it are FILEs, also those that\n"
                      "                     begin with -\n",
    .commandStops = "from the command line, a FILE that could not be erased (the others\n"
                    "         are)",
    .examples = "Erase two files, then one whose name begins with -:\n\n"
                "  $ SKALMOR notes.txt notes.out\n"
                "  $ SKALMOR -- -draft.txt\n",
    .commandForm = qz::runEraseCommand,
};

}  // namespace

int main(int argc, char** argv) {
  // The lambda selects the overload that takes only the Env and brings its own RegularFileDisk.
  return qz::programMain(argc, argv, kInfo, [](qz::Env& env) { return qz::runErase(env); });
}
