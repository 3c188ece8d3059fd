#pragma once
// The run both encipherment programs are built to: start-up questions, key
// set, files, direction, the program's loop, the end questions (key save and
// log) and the final wipe. Each program gives its own steps and texts; the
// order and the end steps are the same for both.

#include "cipherprogram/command_run.h"
#include "console/dialogue.h"
#include "schedule/draw_engine.h"
#include "keydialogue/key_entry.h"
#include "keys/key_set.h"
#include "keydialogue/key_texts.h"
#include "keydialogue/stats_log.h"
#include "platform/env.h"

namespace qz {

class CipherProgram {
 public:
  CipherProgram(const CipherProgram&) = delete;
  CipherProgram& operator=(const CipherProgram&) = delete;

  // The whole run; returns the exit status. Error stops are thrown.
  int run();

  // The key set and what key entry holds, open to the tests.
  KeyMaterial material;

 protected:
  // With a command run, every answer is taken from it and nothing is asked.
  // The run's computation goes on `kernels` (the processor's, or a test's
  // choice) and on the threads that Env gives.
  CipherProgram(Env& env, const DialogueTexts& dialogue, const KeyTexts& keys, const LogTexts& log,
                CommandRun* command, const Kernels& kernels);
  ~CipherProgram() = default;

  // "Encode or Decode", the question of both programs.
  Direction askDirection();
  // The output's and the input's names, asked with the prompt.
  void askOutputName(std::string_view prompt, std::string& name);
  void askInputName(std::string_view prompt, std::string& name);
  // Whether the name stands for standard input or output ("-" on the
  // command line; in the dialogue, a file of that name).
  bool standardStream(const std::string& name) const {
    return command_ != nullptr && name == kStandardStream;
  }
  // A warning the screen has shown, for standard error too on the command
  // line.
  void warn(const std::string& name, const std::string& text) const;

  CommandRun* command_;  // null in the dialogue
  Env& env_;
  Dialogue d_;
  KeyEntry keys_;
  // What the run's computation asks: its kernels, its threads and its draws.
  DrawEngine engine_;

 private:
  // The program's own steps, in the order of the run.
  virtual void startUp() = 0;          // from the banner to the questions before the key set
  virtual void openFiles() = 0;        // the files named, opened, given to keys_.runFiles
  virtual void chooseDirection() = 0;  // the direction asked, the files prepared for it
  virtual void transform() = 0;        // the loop; the files closed at its end
  // What the log reports.
  virtual const UseCounts& useCounts() const = 0;
  // The log's debugging section, when the program writes one.
  virtual std::vector<std::string> debugSection() const { return {}; }
  // Overwrites the program's own secrets: tables, buffers, counts, lines.
  virtual void wipeOwn() = 0;

  void enterKeys();
  void endQuestions();
  // The key file and the log that the command line names.
  void saveAsGiven();
  void finalWipe();

  const KeyTexts& keyTexts_;
  const LogTexts& log_;
};

}  // namespace qz
