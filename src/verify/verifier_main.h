#pragma once
// What the mains of the two verifiers share: the headers they need, and what
// their help says alike.

#include "platform/program_main.h"
#include "suite/program_files.h"
#include "verify/verifier.h"

namespace qz {

// A verifier's ProgramInfo: its own fields, and the manual that both name
// and the programs that read the settings, which both pass on.
constexpr ProgramInfo verifierInfo(ProgramInfo own) {
  own.manuals = "PLOVANTE.DOC, section 6";
  own.firstManual = "PLOVANTE.DOC";
  own.settingsReaders = kSettingsReaders;
  return own;
}

}  // namespace qz
