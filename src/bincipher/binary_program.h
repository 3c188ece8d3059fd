#pragma once
// The run of the binary encipherment program KVELTAR1: start-up questions,
// key set, files, direction, the record loop, key save, log and final wipe.

#include <memory>
#include <string>

#include "bincipher/block_cipher.h"
#include "bincipher/record_loop.h"
#include "cipherprogram/cipher_program.h"
#include "platform/env.h"
#include "platform/files.h"

namespace qz {

class BinaryProgram final : public CipherProgram {
 public:
  // With a command run, the answers are its own (command_run.h). On the
  // processor's kernels, or on a set of the test's choice (one of
  // kernelSets()).
  explicit BinaryProgram(Env& env, CommandRun* command = nullptr, const Kernels& kernels = qz::kernels());

  // The run's state, open to the tests.
  UseCounts counts;
  BlockCipher cipher;
  RecordBuffers buffers;
  Direction direction = Direction::Encode;

 private:
  void startUp() override;
  void openFiles() override;
  void chooseDirection() override;
  void transform() override;
  const UseCounts& useCounts() const override { return counts; }
  void wipeOwn() override;

  std::unique_ptr<RecordFile> openOutput();
  std::unique_ptr<RecordFile> openInput();
  void rewriteInPlace(RecordLoop& loop);
  void requireLength(std::uint64_t expected, const std::string& reason);

  std::string outputName_, inputName_;
  std::unique_ptr<RecordFile> output_, input_;
  bool inPlace_ = false;  // input and output are one file
  Geometry geometry_;
};

int runBinaryProgram(Env& env);
int runBinaryProgramAsGiven(Env& env, CommandRun& command);

}  // namespace qz
