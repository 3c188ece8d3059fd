#pragma once
// KVELTAR2 from its command line (cipherprogram/command_form.h), with its
// own options: --debug-statistics, the dialogue's debugging statistics, and
// --strict, which refuses before anything is written a plain text that
// would not decipher as it was.

#include <span>

#include "platform/program_main.h"

namespace qz {

int runTextCommand(std::span<const char* const> arguments, const CommandContext& context);

}  // namespace qz
