#pragma once
// KVELTAR1 from its command line (cipherprogram/command_form.h), with its
// own options: -m c or -m b, the scrambling mode, and --in-place, the
// dialogue's run with one name as output and input.

#include <span>

#include "platform/program_main.h"

namespace qz {

int runBinaryCommand(std::span<const char* const> arguments, const CommandContext& context);

}  // namespace qz
