#pragma once
// The run of the text encipherment program KVELTAR2, from the banner to the
// final wipe.

#include <memory>
#include <string>

#include "cipherprogram/cipher_program.h"
#include "platform/env.h"
#include "platform/files.h"
#include "textcipher/line_batch.h"
#include "textcipher/line_cipher.h"

namespace qz {

class TextProgram final : public CipherProgram {
 public:
  // With a command run, the answers are its own (command_run.h). On the
  // processor's kernels, or on a set of the test's choice (one of
  // kernelSets()).
  explicit TextProgram(Env& env, CommandRun* command = nullptr, const Kernels& kernels = qz::kernels());

  // The run's secrets, open to the tests.
  LineCipherState cipher;

 private:
  void startUp() override;
  void openFiles() override;
  void chooseDirection() override;
  void transform() override;
  const UseCounts& useCounts() const override { return cipher.counts; }
  std::vector<std::string> debugSection() const override {
    if (debug_ == DebugStatistics::Off) return {};
    return debugSectionLines(cipher.debug);
  }
  void wipeOwn() override;

  void openOutput();
  void openInput();
  void checkHeader();
  void runningScreen();
  // The lines transformed and written; how many held a character outside
  // the printable codes, as read.
  void lineLoop();
  long fileLines();
  long consoleLines();
  void writeOut(std::string_view line);

  DebugStatistics debug_ = DebugStatistics::Off;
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
int runTextProgramAsGiven(Env& env, CommandRun& command);

}  // namespace qz
