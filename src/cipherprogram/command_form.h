#pragma once
// The command-line form of both encipherment programs: the command line
// read, the key file loaded once as the dialogue loads it, then one run of
// the program for each file, each from the key set as loaded, as separate
// runs would be; a file that fails is reported and the others go on.
// --make-keys runs the key entry dialogue alone and saves what it made.

#include <functional>
#include <span>
#include <string>

#include "cipherprogram/command_options.h"
#include "cipherprogram/command_run.h"
#include "console/dialogue.h"
#include "keydialogue/key_texts.h"
#include "platform/env.h"
#include "platform/program_main.h"

namespace qz {

// What one program brings to its command line.
struct CipherCommandParts {
  CipherOptions options;
  const DialogueTexts& dialogue;
  const KeyTexts& keys;
  // Why the input and output of one run may not be one file.
  std::string_view sameFile;
  // Before the run, with its choices: may check the input (and hold it).
  std::function<void(Env&, const CipherCommandLine&, CommandRun&)> prepare;
  // The program's run, the dialogue's, on the choices given.
  std::function<int(Env&, CommandRun&)> run;
};

int runCipherCommand(std::span<const char* const> arguments, const CommandContext& context,
                     const CipherCommandParts& parts);

}  // namespace qz
