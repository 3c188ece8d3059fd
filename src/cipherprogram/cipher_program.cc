/*
 * Runs one session from start-up to the closing questions, either by dialogue or from a prepared
 * command. A non-null command_ supplies the answers that the ask functions would otherwise prompt
 * for. The keys live in material from enterKeys until finalWipe, which runs on success and on
 * failure.
 */
#include "cipherprogram/cipher_program.h"

#include "platform/colours.h"
#include "run/error_stop.h"

namespace qz {

// Members are initialised in the order the class declares them, not in this list's order; keys_ is
// handed d_ and material.
CipherProgram::CipherProgram(Env& env, const DialogueTexts& dialogue, const KeyTexts& keys,
                             const LogTexts& log, CommandRun* command, const Kernels& kernels)
    : command_(command),
      env_(env),
      d_(env, dialogue),
      keys_(d_, keys, material),
      engine_(env.threads, env.signals, DrawEngine::Tuning{}, kernels),
      keyTexts_(keys),
      log_(log) {}

int CipherProgram::run() {
  try {
    startUp();
    enterKeys();
    openFiles();
    chooseDirection();
    transform();
    endQuestions();
  } catch (...) {
    // A run that ends on an error stop leaves nothing secret behind either.
    finalWipe();
    // Rethrows the same exception, so the caller still learns why the run stopped.
    throw;
  }
  // Outside the try block and ahead of the screen calls: the wipe is done even if one of those
  // throws.
  finalWipe();
  d_.colourIfInstalled(kDefaultForeground, kDefaultBackground, colour::kBlack);
  if (d_.clearScreenFlag) d_.clearScreen();
  return kExitNormal;
}

Direction CipherProgram::askDirection() {
  if (command_ != nullptr) return command_->direction;
  return d_.ask("Encode or Decode", 'E', 'D') ? Direction::Encode : Direction::Decode;
}

void CipherProgram::askOutputName(std::string_view prompt, std::string& name) {
  if (command_ != nullptr) {
    name = command_->output;
  } else {
    d_.itemInput(prompt, name);
  }
}

void CipherProgram::askInputName(std::string_view prompt, std::string& name) {
  if (command_ != nullptr) {
    name = command_->input;
  } else {
    d_.itemInput(prompt, name);
  }
}

void CipherProgram::warn(const std::string& name, const std::string& text) const {
  if (command_ != nullptr) command_->messages->warning(Concern{name, text});
}

// A command brings finished keys, which are copied into material; loadedKeys goes to runFiles,
// which saveAsGiven consults later.
void CipherProgram::enterKeys() {
  if (command_ != nullptr) {
    material.keys = *command_->keys;
    keys_.runFiles.loadedKeys = command_->loadedKeys;
    return;
  }
  d_.emptyLines(2);
  if (d_.ask("Do You Wish to Load KEYS from a FILE", 'Y', 'N')) {
    keys_.loadKeyFile();
  } else {
    keys_.keyEntryDialogue();
  }
}

void CipherProgram::endQuestions() {
  if (command_ != nullptr) return saveAsGiven();
  if (d_.ask(keyTexts_.saveQuestion, 'Y', 'N')) keys_.saveKeyFile();
  if (d_.ask(log_.question, 'Y', 'N')) {
    statisticsLog(d_, log_, material.keys, useCounts(), debugSection(), keys_.runFiles);
  }
}

// The dialogue asks again for a name that would replace one of the run's
// files; given on the command line, it stops the run.
void CipherProgram::saveAsGiven() {
  // Throws before anything is written under the refused name.
  const auto refuse = [&](const std::string& name, Guarded guarded) {
    if (keys_.runFiles.refuses(env_.files, name, guarded)) {
      throw ErrorStop(msg::kBadFileName, kRunFileGiven).about(name);
    }
  };
  if (const auto& name = command_->saveKeys) {
    // Only data files are guarded here, so replacing the loaded key file gets a warning and goes
    // ahead; the log name below is held against key files too.
    refuse(*name, Guarded::DataFiles);
    if (keys_.replacesLoadedKeys(*name)) warn(*name, kReplacesLoadedKeys);
    keys_.saveKeyFile(*name);
  }
  if (const auto& name = command_->log) {
    refuse(*name, Guarded::DataAndKeyFiles);
    writeStatisticsLog(d_, log_, material.keys, useCounts(), debugSection(), *name);
  }
}

// May follow a failure in any step, even startUp, so wipeOwn must cope with a run that never got
// as far as its files.
void CipherProgram::finalWipe() {
  material.wipe();
  wipeOwn();
  engine_.wipe();
}

}  // namespace qz
