#include "cipherprogram/cipher_program.h"

#include "platform/colours.h"
#include "run/error_stop.h"

namespace qz {

CipherProgram::CipherProgram(Env& env, const DialogueTexts& dialogue, const KeyTexts& keys,
                             const LogTexts& log, const Kernels& kernels)
    : env_(env),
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
    throw;
  }
  finalWipe();
  d_.colourIfInstalled(kDefaultForeground, kDefaultBackground, colour::kBlack);
  if (d_.clearScreenFlag) d_.clearScreen();
  return kExitNormal;
}

Direction CipherProgram::askDirection() {
  return d_.ask("Encode or Decode", 'E', 'D') ? Direction::Encode : Direction::Decode;
}

void CipherProgram::enterKeys() {
  d_.emptyLines(2);
  if (d_.ask("Do You Wish to Load KEYS from a FILE", 'Y', 'N')) {
    keys_.loadKeyFile();
  } else {
    keys_.keyEntryDialogue();
  }
}

void CipherProgram::endQuestions() {
  if (d_.ask(keyTexts_.saveQuestion, 'Y', 'N')) keys_.saveKeyFile();
  if (d_.ask(log_.question, 'Y', 'N')) {
    statisticsLog(d_, log_, material.keys, useCounts(), debugSection(), keys_.runFiles);
  }
}

void CipherProgram::finalWipe() {
  material.wipe();
  wipeOwn();
  engine_.wipe();
}

}  // namespace qz
