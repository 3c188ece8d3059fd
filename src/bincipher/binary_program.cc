#include "bincipher/binary_program.h"

#include <string>

#include "bincipher/program_texts.h"
#include "platform/ending_signals.h"
#include "platform/standard_streams.h"
#include "run/error_stop.h"
#include "run/secure_zero.h"

namespace qz {

namespace {

// Record files are disk files only. Checked before the input's existence
// test, which would report "CAS1:" as an unavailable device and "CON:" as a
// missing file.
void refuseDevice(const std::string& name) {
  if (isDeviceName(name)) throw ErrorStop(msg::kBadFileName, why::kDevice).about(name);
}

}  // namespace

BinaryProgram::BinaryProgram(Env& env, CommandRun* command, const Kernels& kernels)
    : CipherProgram(env, kBinaryDialogue, kBinaryKeys, kBinaryLog, command, kernels) {}

void BinaryProgram::startUp() {
  if (command_ != nullptr) {
    cipher.mode = command_->bitScrambling ? Scrambling::Bit : Scrambling::Character;
    cipher.setStart();
    return;
  }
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
  askOutputName("Enter Output file name (Full name): ", outputName_);
  if (standardStream(outputName_)) return command_->streams->recordOutput(kRecordSize);
  // A new file that replaces the name's file once the last record is
  // written: an end before that leaves the name as it was.
  return env_.files.openRecordFile(outputName_, kRecordSize, RecordAccess::ReplaceWhole);
}

std::unique_ptr<RecordFile> BinaryProgram::openInput() {
  askInputName("Enter Input FILE (full name): ", inputName_);
  // Read whole first: a stream's length is known only at its end.
  if (standardStream(inputName_)) return command_->streams->recordInput(kRecordSize, kLongestInput);
  refuseDevice(inputName_);
  if (!standardStream(outputName_) && env_.files.sameFile(inputName_, outputName_)) {
    // In place: the file itself is rewritten, and keeps its identity (its
    // other names, owner and bits). A name that leads to no file yet is
    // created, and is an empty input.
    inPlace_ = true;
    output_.reset();
    output_ = env_.files.openRecordFile(outputName_, kRecordSize, RecordAccess::ReadWrite);
  } else {
    env_.files.requireExisting(inputName_);
  }
  return env_.files.openRecordFile(inputName_, kRecordSize, RecordAccess::ReadOnly);
}

void BinaryProgram::openFiles() {
  d_.titleScreen();
  d_.emptyLines(2);
  d_.printLine(" Input and Output File may be the same file");
  d_.printLine(" Only Valid files; no use of 'CON:' or 'LPT1:'");
  d_.emptyLines(2);
  // The output is named first: its checks (a missing folder, a file that may
  // not be written) come before the input is asked for.
  output_ = openOutput();
  input_ = openInput();
  // Closed before the end questions: their identities are kept, so that the
  // key file and log never replace either of them.
  keys_.runFiles.output = output_->id();
  keys_.runFiles.input = input_->id();
  geometry_ = concerning(inputName_, [&] { return fileGeometry(input_->length()); });
}

void BinaryProgram::chooseDirection() {
  d_.printLine();
  direction = askDirection();
  if (direction == Direction::Encode && input_->length() > kLongestEncipherable) {
    // Its enciphered form would be refused as an input, so it could never be
    // deciphered: refuse it before anything is written.
    d_.printLine(" *** Enciphered, this file could not be deciphered again: at most 4,193,792 bytes");
    throw tooLongInput(input_->length()).about(inputName_);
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
                  .buffers = buffers,
                  .engine = &engine_};
  if (inPlace_) {
    rewriteInPlace(loop);
  } else {
    loop.run(*input_, *output_, geometry_);
  }

  buffers.wipe();
  output_->close();
  input_->close();
}

// The user's only copy must never be left enciphered in part. Room for the
// whole result is secured first, so that a full disk or a size limit stops
// the run before any record has changed; the ending signals then wait until
// every record is written and on the disk (tens of milliseconds for the
// largest file), and take effect after. No other run rewrites the file
// meanwhile (it is locked), but a program that takes no lock may still
// write to it: one that changed its size is found before the first record
// changes, or after the last.
void BinaryProgram::rewriteInPlace(RecordLoop& loop) {
  const EndingSignals::Hold held(env_.signals);
  const std::uint64_t result = static_cast<std::uint64_t>(geometry_.records) * kRecordSize;
  requireLength(input_->length(),
                "its size changed after it was named: another program is writing to it; nothing was enciphered");
  output_->reserve(result);
  loop.run(*input_, *output_, geometry_);
  output_->sync();
  requireLength(result, "its size changed during the run: another program wrote to it; its first " +
                            grouped(result) + " bytes hold the run's records");
}

// A length other than `expected` is a stop that says why.
void BinaryProgram::requireLength(std::uint64_t expected, const std::string& reason) {
  const auto now = output_->lengthNow();
  if (now && *now != expected) throw ErrorStop(msg::kDeviceIoError, reason).about(outputName_);
}

void BinaryProgram::wipeOwn() {
  secureZero(counts.b);
  secureZero(counts.c);
  cipher.wipe();
  buffers.wipe();
}

int runBinaryProgram(Env& env) {
  BinaryProgram program(env);
  return program.run();
}

int runBinaryProgramAsGiven(Env& env, CommandRun& command) {
  BinaryProgram program(env, &command);
  return program.run();
}

}  // namespace qz
