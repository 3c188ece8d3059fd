#pragma once
// What the mains of the two verifiers share: the manual they both name, and
// the common main of every program.

#include <functional>
#include <string_view>

#include "platform/env.h"
#include "suite/program_files.h"

namespace qz {

// programMain for verifier `program`, whose purpose (lines ended by '\n')
// its help gives: the arguments answered, or `run` on the real platform.
int verifierMain(int argc, const char* const* argv, SuiteProgram program, std::string_view purpose,
                 const std::function<int(Env&)>& run);

}  // namespace qz
