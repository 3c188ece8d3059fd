/*
 * Hands the shared command runner this program's dialogue, keys and scrambling option, with a
 * callback into runBinaryProgramAsGiven. The BinaryProgram built there takes its scrambling mode
 * from the CommandRun instead of asking for it.
 */
#include "bincipher/binary_command.h"

#include "bincipher/binary_program.h"
#include "bincipher/program_texts.h"
#include "cipherprogram/command_form.h"

namespace qz {

int runBinaryCommand(std::span<const char* const> arguments, const CommandContext& context) {
  const CipherCommandParts parts{
      .options = {.scrambling = true},
      .dialogue = kBinaryDialogue,
      .keys = kBinaryKeys,
      .sameFile = "Input and Output are the same file: --in-place rewrites a file in place",
      .prepare = {},
      .run = [](Env& env, CommandRun& run) { return runBinaryProgramAsGiven(env, run); },
  };
  return runCipherCommand(arguments, context, parts);
}

}  // namespace qz
