/*
 * Runs the erase as a program: main passes the description below and the erase run to programMain,
 * and returns what that gives as the exit status.
 */
#include "erase/erase_program.h"
#include "platform/program_main.h"
#include "suite/program_files.h"

namespace {

// The fill value stands in this text as a plain 255, so a change of kEraseFill has to be repeated
// here.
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
};

}  // namespace

int main(int argc, char** argv) {
  // The lambda selects the overload that takes only the Env and brings its own RegularFileDisk.
  return qz::programMain(argc, argv, kInfo, [](qz::Env& env) { return qz::runErase(env); });
}
