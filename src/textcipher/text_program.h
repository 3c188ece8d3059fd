#pragma once
// The run of the text encipherment program KVELTAR2, from the banner to the
// final wipe.

#include <memory>
#include <string>

#include "console/dialogue.h"
#include "keys/draw_engine.h"
#include "keys/key_entry.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/thread_setting.h"
#include "textcipher/line_batch.h"
#include "textcipher/line_cipher.h"

namespace qz {

class TextProgram {
 public:
  explicit TextProgram(Env& env);
  ~TextProgram();
  TextProgram(const TextProgram&) = delete;
  TextProgram& operator=(const TextProgram&) = delete;

  // The whole run; returns the exit status. Error stops are thrown.
  int run();

  // The run's secrets, open to the tests.
  KeyMaterial material;
  LineCipherState cipher;

 private:
  void startUpQuestions();
  void openOutput();
  void openInput();
  void checkHeader();
  void runningScreen();
  void lineLoop();
  void finalWipe();

  Env& env_;
  Dialogue d_;
  KeyEntry keys_;
  bool debug_ = false;
  Direction direction_ = Direction::Encode;

  std::string header_;
  std::string outputName_, inputName_;
  bool outputConsole_ = false, inputConsole_ = false;
  std::unique_ptr<TextOutput> output_;
  std::unique_ptr<TextInput> input_;
  std::string line_;
  DrawEngine engine_{threadSetting()};
  LineBatch lines_{engine_};
};

int runTextProgram(Env& env);

}  // namespace qz
