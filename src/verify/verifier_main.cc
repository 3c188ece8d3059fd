/*
 * Builds a verifier's ProgramInfo at run time from its program and purpose, adds the shared manual
 * and settings fields, and hands it with run to programMain.
 */
#include "verify/verifier_main.h"

#include "platform/program_main.h"

namespace qz {

int verifierMain(int argc, const char* const* argv, SuiteProgram program, std::string_view purpose,
                 const std::function<int(Env&)>& run) {
  const ProgramInfo info{
      .name = programName(program),
      .purpose = purpose,
      .manuals = "PLOVANTE.DOC, section 6",
      .firstManual = "PLOVANTE.DOC",
      .settingsReaders = kSettingsReaders,
  };
  return programMain(argc, argv, info, run);
}

}  // namespace qz
