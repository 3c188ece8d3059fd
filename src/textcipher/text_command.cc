/*
 * Runs KVELTAR2 from its command line by giving runCipherCommand the text program's own parts. Two
 * of these are functions: checkPlainText, the check behind --strict, and a lambda that runs
 * TextProgram with the command's answers. What the check reads from standard input goes on to the
 * run in run.heldInput, which TextProgram::openInput takes ahead of its other sources.
 */
#include "textcipher/text_command.h"

#include "cipherprogram/command_form.h"
#include "platform/standard_streams.h"
#include "run/error_stop.h"
#include "textcipher/program_texts.h"
#include "textcipher/strict_check.h"
#include "textcipher/text_program.h"

namespace qz {

namespace {

// Standard input is read whole to be checked, and the run reads what was
// checked.
void checkPlainText(Env& env, const CipherCommandLine& line, CommandRun& run) {
  if (!line.strict || line.direction != Direction::Encode) return;
  std::optional<std::string> finding;
  if (run.input == kStandardStream) {
    std::string bytes = run.streams->readAll();
    PlainTextCheck check;
    check.add(bytes);
    finding = check.finding();
    // Moved only after add has read them; check keeps no view of the bytes.
    run.heldInput = heldTextInput(std::move(bytes));
  } else {
    const auto input = env.files.openTextInput(run.input);
    finding = firstChangedLine(*input);
  }
  if (finding) throw ProgramEnd(kExitError, Concern{run.input, *finding});
}

}  // namespace

int runTextCommand(std::span<const char* const> arguments, const CommandContext& context) {
  const CipherCommandParts parts{
      .options = {.textChecks = true},
      .dialogue = kTextDialogue,
      .keys = kTextKeys,
      .sameFile = "Input and Output are the same file",
      .prepare = checkPlainText,
      .run = [](Env& env, CommandRun& run) { return runTextProgramAsGiven(env, run); },
  };
  return runCipherCommand(arguments, context, parts);
}

}  // namespace qz
