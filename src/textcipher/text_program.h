#pragma once
// The run of the text encipherment program KVELTAR2, from the banner to the
// final wipe.

#include <memory>
#include <string>

#include "keys/cipher_program.h"
#include "platform/env.h"
#include "platform/files.h"
#include "textcipher/line_batch.h"
#include "textcipher/line_cipher.h"

namespace qz {

class TextProgram final : public CipherProgram {
 public:
  explicit TextProgram(Env& env);

  // The run's secrets, open to the tests.
  LineCipherState cipher;

 private:
  void startUp() override;
  void openFiles() override;
  void chooseDirection() override;
  void transform() override;
  const UseCounts& useCounts() const override { return cipher.counts; }
  const DebugCounters* debugCounters() const override { return debug_ ? &cipher.debug : nullptr; }
  void wipeOwn() override;

  void openOutput();
  void openInput();
  void checkHeader();
  void runningScreen();
  void lineLoop();

  bool debug_ = false;
  Direction direction_ = Direction::Encode;

  std::string header_;
  std::string outputName_, inputName_;
  bool outputConsole_ = false, inputConsole_ = false;
  std::unique_ptr<TextOutput> output_;
  std::unique_ptr<TextInput> input_;
  std::string line_;
  LineBatch lines_{engine_};
};

int runTextProgram(Env& env);

}  // namespace qz
