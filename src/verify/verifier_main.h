#pragma once
// What the mains of the two verifiers share: the manual they both name, and
// the common main of every program. In the header, so that each main has it
// beside the program start that its program links.

#include <functional>
#include <string_view>

#include "platform/env.h"
#include "platform/program_main.h"
#include "suite/program_files.h"

namespace qz {

// programMain for verifier `program`, whose purpose (lines ended by '\n')
// its help gives: the arguments answered, or `run` on the real platform.
inline int verifierMain(int argc, const char* const* argv, SuiteProgram program, std::string_view purpose,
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
