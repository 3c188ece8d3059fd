#include "bincipher/binary_program.h"

#include <string>

#include "bincipher/program_texts.h"
#include "platform/error_stop.h"
#include "platform/secure_zero.h"

namespace qz {

namespace {

// Record files are disk files only. Checked before the input's existence
// test, which would report "CAS1:" as an unavailable device and "CON:" as a
// missing file.
void refuseDevice(const std::string& name) {
  if (isDeviceName(name)) throw ErrorStop(msg::kBadFileName);
}

}  // namespace

BinaryProgram::BinaryProgram(Env& env) : CipherProgram(env, kBinaryDialogue, kBinaryKeys, kBinaryLog) {}

void BinaryProgram::startUp() {
  d_.printLine(kBinaryDialogue.banner);
  d_.emptyLines(2);
  d_.terminalQuestions();
  d_.emptyLines(2);
  // The offer names B first although the question names C first.
  const bool bit = d_.ask("Do you want Character (C) or Bit (B) Scrambling", 'B', 'C');
  cipher.mode = bit ? Scrambling::Bit : Scrambling::Character;
  cipher.setStart();
  d_.emptyLines(2);
  if (d_.ask("Do You wish some Instructions/Help", 'Y', 'N')) d_.documentationPager();
}

std::unique_ptr<RecordFile> BinaryProgram::openOutput() {
  std::string name;
  d_.itemInput("Enter Output file name (Full name): ", name);
  // An existing output is not shortened: its bytes past the last record written stay.
  return env_.files.openRecordFile(name, kRecordSize, RecordAccess::ReadWrite);
}

std::unique_ptr<RecordFile> BinaryProgram::openInput() {
  std::string name;
  d_.itemInput("Enter Input FILE (full name): ", name);
  refuseDevice(name);
  env_.files.requireExisting(name);
  return env_.files.openRecordFile(name, kRecordSize, RecordAccess::ReadOnly);
}

void BinaryProgram::openFiles() {
  d_.titleScreen();
  d_.emptyLines(2);
  d_.printLine(" Input and Output File may be the same file");
  d_.printLine(" Only Valid files; no use of 'CON:' or 'LPT1:'");
  d_.emptyLines(2);
  // The output is opened first: it exists even when the input turns out missing.
  output_ = openOutput();
  input_ = openInput();
  // Closed before the end questions: their identities are kept, so that the
  // key file and log never replace either of them.
  keys_.runFiles.output = output_->id();
  keys_.runFiles.input = input_->id();
  geometry_ = fileGeometry(input_->length());
}

void BinaryProgram::chooseDirection() {
  d_.printLine();
  direction = askDirection();
  if (direction == Direction::Encode && input_->length() > kLongestEncipherable) {
    // Its enciphered form would be refused as an input, so it could never be
    // deciphered: refuse it before anything is written.
    d_.printLine(" *** Enciphered, this file could not be deciphered again: at most 4,193,792 bytes");
    throw ErrorStop(msg::kOverflow);
  }
}

void BinaryProgram::transform() {
  d_.titleScreen();
  d_.runningBanner();
  d_.printLine();

  RecordLoop loop{.direction = direction,
                  .cipher = cipher,
                  .keys = material.keys,
                  .counts = counts,
                  .working = working,
                  .buffers = buffers,
                  .engine = &engine_};
  loop.run(*input_, *output_, geometry_);

  buffers.wipe();
  output_->close();
  input_->close();
}

void BinaryProgram::wipeOwn() {
  secureZero(working);
  secureZero(counts.b);
  secureZero(counts.c);
  cipher.wipe();
  buffers.wipe();
}

int runBinaryProgram(Env& env) {
  BinaryProgram program(env);
  return program.run();
}

}  // namespace qz
