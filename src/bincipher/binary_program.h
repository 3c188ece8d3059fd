#pragma once
// The run of the binary encipherment program KVELTAR1: start-up questions,
// key set, files, direction, the record loop, key save, log and final wipe.

#include <memory>
#include <string>

#include "bincipher/block_cipher.h"
#include "bincipher/record_loop.h"
#include "console/dialogue.h"
#include "keys/draw_engine.h"
#include "keys/key_entry.h"
#include "platform/env.h"
#include "platform/thread_setting.h"

namespace qz {

class BinaryProgram {
 public:
  explicit BinaryProgram(Env& env);
  ~BinaryProgram();
  BinaryProgram(const BinaryProgram&) = delete;
  BinaryProgram& operator=(const BinaryProgram&) = delete;

  // The whole run; returns the exit status. Error stops are thrown.
  int run();

  // The run's state, open to the tests.
  Dialogue dialogue;
  KeyMaterial material;
  UseCounts counts;
  BlockCipher cipher;
  Block working{};
  RecordBuffers buffers;
  Direction direction = Direction::Encode;
  DrawEngine engine{threadSetting()};

 private:
  void startUp(KeyEntry& keyEntry);
  std::unique_ptr<RecordFile> openOutput();
  std::unique_ptr<RecordFile> openInput();
  void finalWipe();
};

int runBinaryProgram(Env& env);

}  // namespace qz
